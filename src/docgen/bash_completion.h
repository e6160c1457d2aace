#pragma once

#include <string>

#include "completion_model.h"

namespace vt::docgen {

// A bash completion script defining _<program> and registering it with
// `complete -F`. It needs bash alone; when the bash-completion package is
// loaded, the command after run's "--" is completed by that command's own
// completion (_command_offset).
std::string render_bash_completion(const CompletionModel& model);

}  // namespace vt::docgen
