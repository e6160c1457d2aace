/*
 * Turns a CommandDecl into the text of its help page. render_help puts the page together: the
 * about text, the usage line, then the sections for commands, arguments and options. Each section
 * is first gathered as rows of a left entry and a description, which render_section aligns. The
 * spelling and display helpers are shared by the usage line and the sections, so an option or
 * argument reads the same in both.
 */
#include "cli_help.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vt::cli {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

// Shared by the "help" row under Commands and by the help command's own declaration, so the two
// texts cannot drift apart.
constexpr std::string_view kHelpAbout = "Print this help or the help of the given command";

// Two-column section: left entries padded to one width, descriptions after
// two spaces; rows without a description carry no trailing blanks.
std::string render_section(std::string_view title, const Rows& rows) {
  size_t width = 0;
  for (const auto& row : rows) width = std::max(width, row.first.size());
  std::string text = std::string(title) + ":\n";
  for (const auto& [left, right] : rows) {
    text += "  " + left;
    // With "-h, --help" (10) beside "-V, --version" (13), the first gets 13 - 10 + 2 = 5 blanks
    // and the second 2. The subtraction cannot wrap, as width is the largest size.
    if (!right.empty()) text += std::string(width - left.size() + 2, ' ') + right;
    text += "\n";
  }
  return text;
}

// A default of 30 after the help text "Days" gives "Days [default: 30]"; without help text the
// bracket stands alone, with no leading blank.
std::string option_description(const OptionDecl& option) {
  std::string text(option.help);
  if (option.default_value) {
    if (!text.empty()) text += " ";
    text += "[default: " + std::string(*option.default_value) + "]";
  }
  return text;
}

// Points to the other help length only when a long text exists; otherwise both lengths print the
// same about text.
std::string help_description(const CommandDecl& decl, HelpLength length) {
  if (decl.long_about.empty()) return "Print help";
  return length == HelpLength::kShort ? "Print help ('--help' shows more)"
                                      : "Print help ('-h' shows a summary)";
}

Rows option_rows(const CommandDecl& decl, HelpLength length) {
  Rows rows;
  // Options without a short form are indented so that all long names line up.
  for (const auto& option : decl.options) rows.emplace_back("    " + option_display(option), option_description(option));
  // The built-in rows come after the declared options; "-h, " is four characters wide, which the
  // four-blank indent above matches.
  rows.emplace_back("-h, --help", help_description(decl, length));
  if (!decl.version.empty()) rows.emplace_back("-V, --version", "Print version");
  return rows;
}

}  // namespace

std::string option_spelling(const OptionDecl& option) {
  std::string name(option.id);
  std::replace(name.begin(), name.end(), '_', '-');
  return "--" + name;
}

std::string option_display(const OptionDecl& option) {
  if (option.kind == ValueKind::kFlag) return option_spelling(option);
  return option_spelling(option) + " <" + std::string(option.value_name) + ">";
}

std::string positional_display(const PositionalDecl& positional) {
  std::string name(positional.value_name);
  // Repetition wins over presence: such an argument is shown as "<NAME>..." even when it is
  // optional.
  if (positional.placement == PositionalPlacement::kTrailingAfterDashDash ||
      positional.repetition == Repetition::kMany) {
    return "<" + name + ">...";
  }
  return positional.presence == Presence::kRequired ? "<" + name + ">" : "[" + name + "]";
}

std::string one_of_display(const CommandDecl& decl) {
  std::string text;
  for (std::string_view id : decl.one_of_required) {
    for (const auto& option : decl.options) {
      // An empty text marks the first match, which opens the parenthesis; later ones add " | ". An
      // id that matches no option adds nothing.
      if (option.id == id) text += (text.empty() ? "(" : " | ") + option_display(option);
    }
  }
  return text.empty() ? text : text + ")";
}

std::string usage_line(const CommandDecl& decl, std::string_view path) {
  std::string line = "Usage: " + std::string(path);
  // Counts declared options only, so a command whose sole options are the built-in --help and
  // --version shows no [OPTIONS].
  bool any_optional = std::any_of(decl.options.begin(), decl.options.end(),
                                  [](const OptionDecl& o) { return o.presence == Presence::kOptional; });
  if (any_optional) line += " [OPTIONS]";
  for (const auto& option : decl.options) {
    if (option.presence == Presence::kRequired) line += " " + option_display(option);
  }
  if (!decl.one_of_required.empty()) line += " " + one_of_display(decl);
  for (const auto& positional : decl.positionals) {
    if (positional.placement == PositionalPlacement::kTrailingAfterDashDash) line += " --";
    line += " " + positional_display(positional);
  }
  if (!decl.subcommands.empty()) line += " <COMMAND>";
  return line;
}

std::string render_help(const CommandDecl& decl, std::string_view path, HelpLength length) {
  std::string_view about = length == HelpLength::kLong && !decl.long_about.empty() ? decl.long_about : decl.about;
  std::string text = std::string(about) + "\n\n" + usage_line(decl, path) + "\n";
  if (!decl.subcommands.empty()) {
    Rows rows;
    for (const auto& sub : decl.subcommands) rows.emplace_back(std::string(sub.name), std::string(sub.about));
    // Added by hand, since "help" comes from help_command_decl and not from the declared
    // subcommands.
    rows.emplace_back("help", std::string(kHelpAbout));
    text += "\n" + render_section("Commands", rows);
  }
  if (!decl.positionals.empty()) {
    Rows rows;
    for (const auto& positional : decl.positionals) rows.emplace_back(positional_display(positional), "");
    text += "\n" + render_section("Arguments", rows);
  }
  text += "\n" + render_section("Options", option_rows(decl, length));
  return text;
}

const CommandDecl& help_command_decl() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const CommandDecl decl{
      .name = "help",
      .about = kHelpAbout,
      .positionals = {{.id = "command",
                       .value_name = "COMMAND",
                       .kind = ValueKind::kText,
                       .presence = Presence::kOptional}},
  };
  return decl;
}

}  // namespace vt::cli
