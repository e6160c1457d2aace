#pragma once

#include <string>
#include <string_view>

#include "cli.h"

// Help pages and usage lines rendered from a CommandDecl. `path` is what
// precedes the options on the command line: the program's file name, then
// the subcommand's name when there is one ("vouchtrail new").
namespace vt::cli {

enum class HelpLength { kShort, kLong };

std::string render_help(const CommandDecl& decl, std::string_view path, HelpLength length);

// The options of which at least one is required, as the usage line shows
// them: "(--a <A> | --b <B>)", or empty when the command has none.
std::string one_of_display(const CommandDecl& decl);

// "Usage: <path> [OPTIONS] --out <FILE> ...", without a newline.
std::string usage_line(const CommandDecl& decl, std::string_view path);

// "--retention-days".
std::string option_spelling(const OptionDecl& option);
// "--retention-days <RETENTION_DAYS>"; flags alone.
std::string option_display(const OptionDecl& option);
// "<RECEIPT_JSON_OR_HTML>", "[COMMAND]", "<COMMAND>...".
std::string positional_display(const PositionalDecl& positional);

// The "help [COMMAND]" subcommand that every command with subcommands has.
const CommandDecl& help_command_decl();

}  // namespace vt::cli
