#pragma once

#include <string>

#include "completion_model.h"

namespace vt::docgen {

// A fish completion script for the vendor completions folder; the words
// after run's "--" are completed as a command line of their own.
std::string render_fish_completion(const CompletionModel& model);

}  // namespace vt::docgen
