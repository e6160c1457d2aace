#pragma once

#include <string>
#include <variant>

namespace vt::cli {

// What every command handler returns: an exit status (0..255), or an error
// message that the entry prints once as "error: <message>" with status 1.
struct ExitStatus {
  int code = 0;
};
struct CommandError {
  std::string message;
};
using CommandOutcome = std::variant<ExitStatus, CommandError>;

inline CommandOutcome fail(std::string message) { return CommandError{std::move(message)}; }

}  // namespace vt::cli
