#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace vt::render {

// Writes a rendered page to `path`, creating or truncating it. Message:
// "could not write <shown path>: <cause>", the bare cause kept in
// Error::cause.
Status write_page(const std::string& path, std::string_view page);

}  // namespace vt::render
