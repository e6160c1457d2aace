#pragma once

#include <iosfwd>

#include "args.h"
#include "outcome.h"

namespace vt::cli {

// render: writes the readable page of a sealed receipt, the page seal writes.
CommandOutcome run_render(const RenderArgs& args, std::ostream& out, std::ostream& err);

}  // namespace vt::cli
