#pragma once

#include <string>
#include <vector>

#include "cli.h"

// What a shell needs to complete vouchtrail's command line, read from the
// command-line tables: the shell-specific renderers share it so that bash,
// zsh and fish offer the same words.
namespace vt::docgen {

enum class ValueCompletion {
  kNone,       // a flag: no value follows
  kFreeText,   // a value the shell cannot guess (a name, a number, JSON)
  kFile,       // a path to a file
  kDirectory,  // a path to a directory
};

enum class ArgumentCompletion {
  kNone,
  kFile,                  // one path among the options (verify)
  kCommandAfterDashDash,  // a command line after "--" (run)
  kSubcommand,            // the name of a subcommand (help)
};

struct CompletionOption {
  std::string spelling{};  // "--retention-days"
  std::string value_name{};  // "RETENTION_DAYS"; empty for flags
  ValueCompletion value = ValueCompletion::kNone;
  bool repeatable = false;
  std::string description{};  // the table's help text, or what it says of the value
};

struct CompletionCommand {
  std::string name{};
  std::string about{};
  std::vector<CompletionOption> options{};  // without -h/--help, which every command has
  ArgumentCompletion argument = ArgumentCompletion::kNone;
};

struct CompletionModel {
  std::string program{};
  std::vector<CompletionCommand> commands{};  // in help order, "help" last
};

CompletionModel completion_model(const cli::CommandDecl& root);

}  // namespace vt::docgen
