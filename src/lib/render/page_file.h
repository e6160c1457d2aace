#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace vt::render {

// Writes a rendered page to `path` as every file we write: through a
// temporary created exclusively next to it and a rename, so that a link at
// `path` is replaced (its target untouched) and a failed write leaves no
// partial page. No directory is created; a new page gets 0666 before the
// umask. Message: "could not write <shown path>: <cause>", the bare cause
// kept in Error::cause.
Status write_page(const std::string& path, std::string_view page);

}  // namespace vt::render
