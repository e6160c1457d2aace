#pragma once

#include <string>
#include <string_view>

#include "cli.h"
#include "result.h"

// Fills the hand-written manual page template with what the command-line
// tables declare, so that the page names every option the parser accepts
// and no option it does not.
//
// Template lines that consist of one directive alone are replaced:
//   @SYNOPSIS <command>@          the command's .SY/.YS synopsis
//   @ABOUT <command>@             the command's one-line description
//   @OPTION <command> <option>@   ".TP", the option's term, and what the
//                                 table says of it (required, repeatable,
//                                 range, default); the hand-written prose
//                                 follows on the next lines
//   @POSITIONAL <command> <id>@   ".TP" and the positional argument's term
// and "@VERSION@" anywhere on a line becomes the program's version.
// <option> is spelt as on the command line ("--retention-days").
namespace vt::docgen {

// Fails, naming the template line, on an unknown directive, command or
// option and on a repeated @OPTION or @POSITIONAL; fails, naming what is
// missing, when a subcommand has no synopsis or an option or positional of
// it is not described.
Result<std::string> render_man_page(const cli::CommandDecl& root, std::string_view page_template);

}  // namespace vt::docgen
