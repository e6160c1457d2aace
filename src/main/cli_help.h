#pragma once

#include <string>
#include <string_view>

#include "cli.h"

// Help pages and usage lines rendered from a CommandSpec. `path` is what
// precedes the options on the command line: the program's file name, then
// the subcommand's name when there is one ("vouchtrail new").
namespace vt::cli {

enum class HelpLength { kShort, kLong };

std::string render_help(const CommandSpec& spec, std::string_view path, HelpLength length);

// "Usage: <path> [OPTIONS] --out <FILE> ...", without a newline.
std::string usage_line(const CommandSpec& spec, std::string_view path);

// "--retention-days".
std::string option_spelling(const OptionSpec& option);
// "--retention-days <RETENTION_DAYS>"; flags alone.
std::string option_display(const OptionSpec& option);
// "<RECEIPT_JSON_OR_HTML>", "[COMMAND]", "<COMMAND>...".
std::string positional_display(const PositionalSpec& positional);

// The "help [COMMAND]" subcommand that every command with subcommands has.
const CommandSpec& help_command_spec();

}  // namespace vt::cli
