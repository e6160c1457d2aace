#include "zsh_completion.h"

#include <string>
#include <string_view>

namespace vt::docgen {
namespace {

// Text inside an _arguments option description or a _describe entry, itself
// inside single quotes: brackets and colons are _arguments' own syntax.
std::string quoted_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else if (c == '[' || c == ']' || c == ':' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::string option_argument(const CompletionOption& option) {
  std::string argument = "'";
  if (option.repeatable) argument += "*";
  argument += option.spelling;
  if (option.value != ValueCompletion::kNone) argument += "=";
  if (!option.description.empty()) argument += "[" + quoted_text(option.description) + "]";
  switch (option.value) {
    case ValueCompletion::kNone:
      break;
    case ValueCompletion::kFreeText:
      argument += ":" + quoted_text(option.value_name) + ": ";
      break;
    case ValueCompletion::kFile:
      argument += ":" + quoted_text(option.value_name) + ":_files";
      break;
    case ValueCompletion::kDirectory:
      argument += ":" + quoted_text(option.value_name) + ":_files -/";
      break;
  }
  return argument + "'";
}

std::string command_case(const CompletionCommand& command, const std::string& program) {
  std::string text = "    " + command.name + ")\n      _arguments";
  if (command.argument == ArgumentCompletion::kCommandAfterDashDash) text += " -S";
  text += " \\\n        '(- *)'{-h,--help}'[Print help]'";
  for (const auto& option : command.options) text += " \\\n        " + option_argument(option);
  switch (command.argument) {
    case ArgumentCompletion::kNone:
      break;
    case ArgumentCompletion::kFile:
      text += " \\\n        '1:receipt:_files'";
      break;
    case ArgumentCompletion::kCommandAfterDashDash:
      text += " \\\n        '--[the command to run follows]' \\\n        '*::command:_normal'";
      break;
    case ArgumentCompletion::kSubcommand:
      text += " \\\n        '1: :_" + program + "_commands'";
      break;
  }
  return text + " && ret=0\n      ;;\n";
}

}  // namespace

std::string render_zsh_completion(const CompletionModel& model) {
  const std::string& program = model.program;
  std::string script = "#compdef " + program + "\n" +
                       "# zsh completion for " + program + "\n" +
                       "# Generated from the program's command-line tables at build time; do not edit.\n\n" +
                       "_" + program + "_commands() {\n" +
                       "  local -a commands=(\n";
  for (const auto& command : model.commands) {
    script += "    '" + quoted_text(command.name) + ":" + quoted_text(command.about) + "'\n";
  }
  script += "  )\n  _describe -t commands '" + program + " command' commands\n}\n\n";
  script += "_" + program + "() {\n" +
            "  local curcontext=$curcontext state state_descr line ret=1\n" +
            "  typeset -A opt_args\n\n" +
            "  _arguments -C \\\n" +
            "    '(- :)'{-h,--help}'[Print help]' \\\n" +
            "    '(- :)'{-V,--version}'[Print version]' \\\n" +
            "    '1: :_" + program + "_commands' \\\n" +
            "    '*:: :->command' && ret=0\n\n" +
            "  [[ $state == command ]] || return ret\n" +
            "  curcontext=${curcontext%:*:*}:" + program + "-$words[1]:\n" +
            "  case $words[1] in\n";
  for (const auto& command : model.commands) script += command_case(command, program);
  script += "  esac\n  return ret\n}\n\n";
  script += "if [[ $funcstack[1] == _" + program + " ]]; then\n" +
            "  _" + program + " \"$@\"\n" +
            "else\n" +
            "  compdef _" + program + " " + program + "\n" +
            "fi\n";
  return script;
}

}  // namespace vt::docgen
