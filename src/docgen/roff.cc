/*
 * Turns entries of the command-line tables into roff text for the man page. Every piece passes
 * table text through one escaper, except the program and command names in the synopsis heading.
 * The synopsis reuses the option and positional term builders, so a term looks the same there as
 * when built alone. The functions share no state and can be called in any order.
 */
#include "roff.h"

#include <algorithm>
#include <string>

#include "cli_help.h"

namespace vt::docgen {

// Works character by character, so the backslashes it adds are not escaped again: "a-b\c" becomes
// "a\-b\ec". Calling it on its own output would double the escaping.
std::string roff_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A line that starts with a dot or an apostrophe would be read as a request.
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

std::string roff_option_term(const cli::OptionDecl& option) {
  std::string term = "\\fB" + roff_escape(cli::option_spelling(option)) + "\\fR";
  if (option.kind != cli::ValueKind::kFlag) term += " \\fI" + roff_escape(option.value_name) + "\\fR";
  return term;
}

std::string roff_positional_term(const cli::PositionalDecl& positional) {
  std::string name = "\\fI" + roff_escape(positional.value_name) + "\\fR";
  // Tested before repetition, so a trailing command gets a single "..." whether or not it is also
  // marked kMany.
  if (positional.placement == cli::PositionalPlacement::kTrailingAfterDashDash) return "\\fB\\-\\-\\fR " + name + " ...";
  if (positional.repetition == cli::Repetition::kMany) return name + " ...";
  return name;
}

std::string roff_option_facts(const cli::OptionDecl& option) {
  std::string facts;
  // One sentence a line, as roff wants them, so that it spaces them as sentences.
  auto add = [&facts](const std::string& sentence) {
    if (!facts.empty()) facts += "\n";
    facts += sentence;
  };
  if (option.presence == cli::Presence::kRequired) add("Required.");
  if (option.repetition == cli::Repetition::kMany) add("Repeatable.");
  if (option.kind == cli::ValueKind::kInteger) {
    // Escaping the bounds matters for a negative one: -5 becomes "\-5".
    add("An integer from " + roff_escape(std::to_string(option.min)) + " to " + roff_escape(std::to_string(option.max)) +
        ".");
  }
  if (option.default_value) add("Default: \\fB" + roff_escape(*option.default_value) + "\\fR.");
  return facts;
}

std::string roff_synopsis(std::string_view program, const cli::CommandDecl& command) {
  // The quotes keep program and command together as one macro argument despite the space.
  std::string text = ".SY \"" + std::string(program) + " " + std::string(command.name) + "\"\n";
  // Options of which at least one is required stand together, in braces,
  // where the first of them is declared.
  auto in_group = [&](const cli::OptionDecl& option) {
    return std::find(command.one_of_required.begin(), command.one_of_required.end(), option.id) !=
           command.one_of_required.end();
  };
  bool group_written = false;
  for (const auto& option : command.options) {
    if (in_group(option)) {
      // With a and c in the group and b outside it, declared a, b, c, the output is "{a | c} ...",
      // then b.
      if (group_written) continue;
      group_written = true;
      std::string group;
      for (const auto& member : command.options) {
        if (in_group(member)) group += (group.empty() ? "{" : " | ") + roff_option_term(member);
      }
      text += group + "} ...\n";
      continue;
    }
    std::string term = roff_option_term(option);
    if (option.presence == cli::Presence::kOptional) term = "[" + term + "]";
    // Added after the brackets, giving "[term] ..."; a repeatable optional positional instead
    // reads "[name ...]".
    if (option.repetition == cli::Repetition::kMany) term += " ...";
    text += term + "\n";
  }
  for (const auto& positional : command.positionals) {
    std::string term = roff_positional_term(positional);
    if (positional.presence == cli::Presence::kOptional) term = "[" + term + "]";
    text += term + "\n";
  }
  return text + ".YS\n";
}

}  // namespace vt::docgen
