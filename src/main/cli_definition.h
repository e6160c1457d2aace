#pragma once

#include <string>
#include <variant>
#include <vector>

#include "args.h"
#include "cli.h"

namespace vt::cli {

// The declaration of vouchtrail's whole command line: the top-level command
// and its seven subcommands, in the order help lists them.
const CommandDecl& vouchtrail_decl();

// Builds the record of the chosen subcommand from the matches of a
// successful parse against vouchtrail_decl() (defaults already applied).
Command to_command(const Matches& matches);

// Parses the process's argument vector (argv[0] included) into a Command,
// or the help, version or usage-error text to print and the status to end with.
std::variant<Command, ParseExit> parse_command_line(const std::vector<std::string>& argv);

}  // namespace vt::cli
