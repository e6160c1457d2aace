#pragma once

#include <string>
#include <string_view>

#include "cli.h"

// Pieces of the manual page that are taken from the command-line tables,
// written as roff for the man macros.
namespace vt::docgen {

// Escapes text so that roff prints it as given: backslashes, and hyphens as
// "\-" so that option names stay copyable hyphen-minus characters.
std::string roff_escape(std::string_view text);

// "\fB\-\-retention\-days\fR \fIRETENTION_DAYS\fR"; a flag alone.
std::string roff_option_term(const cli::OptionDecl& option);

// "\fIRECEIPT_JSON_OR_HTML\fR"; a trailing command as "\fB\-\-\fR \fICOMMAND\fR ...".
std::string roff_positional_term(const cli::PositionalDecl& positional);

// What the table says about an option beyond its name, one sentence a line:
// "Required.", "Repeatable.", "An integer from 1 to 3650.", "Default: 30.".
// Empty when the table says nothing more.
std::string roff_option_facts(const cli::OptionDecl& option);

// The synopsis of one subcommand as a .SY/.YS block, each argument on its
// own line, optional ones in brackets and repeatable ones followed by "...".
std::string roff_synopsis(std::string_view program, const cli::CommandDecl& command);

}  // namespace vt::docgen
