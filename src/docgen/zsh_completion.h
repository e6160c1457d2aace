#pragma once

#include <string>

#include "completion_model.h"

namespace vt::docgen {

// A zsh completion function for the vendor completions folder (#compdef),
// built on _arguments; run's command after "--" goes to _normal.
std::string render_zsh_completion(const CompletionModel& model);

}  // namespace vt::docgen
