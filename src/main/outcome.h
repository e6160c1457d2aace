#pragma once

#include "result.h"

namespace vt::cli {

// What every command handler returns: the exit status to end with (0..255),
// or the error that the entry prints once as "error: <message>" with
// status 1.
using CommandOutcome = Result<int>;

}  // namespace vt::cli
