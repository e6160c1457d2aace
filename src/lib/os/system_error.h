#pragma once

#include <string>

#include "result.h"

namespace vt::os {

// "<strerror text> (os error N)", the form every system failure is shown in.
std::string system_error_text(int error_number);

// The error for `error_number` with its kind (a missing file is kNotFound,
// an existing one kExists, anything else kIo) and the bare system text as
// message: the caller that knows which file it was names it.
Error system_error(int error_number);

// system_error(errno), for the line right after a failed call.
Error last_system_error();

}  // namespace vt::os
