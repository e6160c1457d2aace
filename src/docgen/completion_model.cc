/*
 * Turns the command-line declarations into the plain strings and enums that the shell renderers
 * read. completion_model walks the root's subcommands in order, and completion_command converts
 * each one, asking the helpers above it what a value or argument completes to. Names and texts are
 * copied into strings of the model's own.
 */
#include "completion_model.h"

#include <string>

#include "cli_help.h"

namespace vt::docgen {
namespace {

ValueCompletion value_completion(const cli::OptionDecl& option) {
  switch (option.kind) {
    case cli::ValueKind::kFlag:
      return ValueCompletion::kNone;
    case cli::ValueKind::kPath:
      // Only prune's --dir names a directory; every other path is a file.
      return option.value_name == "DIR" ? ValueCompletion::kDirectory : ValueCompletion::kFile;
    case cli::ValueKind::kText:
    case cli::ValueKind::kInteger:
      return ValueCompletion::kFreeText;
  }
  return ValueCompletion::kFreeText;
}

// Help text from the table wins outright. Without it a flag gets nothing, and other options get
// their facts joined by commas: an integer N from 1 to 9 with default 3 gives "N, 1 to 9, default
// 3".
std::string description(const cli::OptionDecl& option) {
  if (!option.help.empty()) return std::string(option.help);
  if (option.kind == cli::ValueKind::kFlag) return {};
  std::string text(option.value_name);
  if (option.kind == cli::ValueKind::kInteger) {
    text += ", " + std::to_string(option.min) + " to " + std::to_string(option.max);
  }
  if (option.default_value) text += ", default " + std::string(*option.default_value);
  if (option.presence == cli::Presence::kRequired) text += ", required";
  if (option.repetition == cli::Repetition::kMany) text += ", repeatable";
  return text;
}

// Declaration order matters: the first path or trailing positional decides, and positionals of
// other kinds are passed over.
ArgumentCompletion argument_completion(const cli::CommandDecl& command) {
  for (const auto& positional : command.positionals) {
    if (positional.placement == cli::PositionalPlacement::kTrailingAfterDashDash) {
      return ArgumentCompletion::kCommandAfterDashDash;
    }
    if (positional.kind == cli::ValueKind::kPath) return ArgumentCompletion::kFile;
  }
  return ArgumentCompletion::kNone;
}

CompletionCommand completion_command(const cli::CommandDecl& decl) {
  CompletionCommand command{.name = std::string(decl.name), .about = std::string(decl.about)};
  for (const auto& option : decl.options) {
    command.options.push_back({.spelling = cli::option_spelling(option),
                               .value_name = std::string(option.value_name),
                               .value = value_completion(option),
                               .repeatable = option.repetition == cli::Repetition::kMany,
                               .description = description(option)});
  }
  command.argument = argument_completion(decl);
  return command;
}

}  // namespace

CompletionModel completion_model(const cli::CommandDecl& root) {
  CompletionModel model{.program = std::string(root.name)};
  for (const auto& sub : root.subcommands) model.commands.push_back(completion_command(sub));
  // The help command has its own declaration, so it is converted separately and appended after the
  // subcommands.
  CompletionCommand help = completion_command(cli::help_command_decl());
  // Overrides the derived value, because argument_completion never yields kSubcommand.
  help.argument = ArgumentCompletion::kSubcommand;
  model.commands.push_back(std::move(help));
  return model;
}

}  // namespace vt::docgen
