/*
 * Writes bytes to a path a user named, either through it or by replacing it atomically, with both
 * kinds of failure given the same message prefix.
 */
#include "format/output_file.h"

#include <utility>

#include "format/file_write.h"
#include "format/utf8.h"

namespace vt::format {

Result<os::WrittenTo> write_output_file(const std::string& path, std::string_view bytes, os::FileMode mode) {
  // A lambda, so the shown path is built only on failure.
  auto context = [&] { return "could not write " + shown_path(path); };
  if (os::is_write_through_path(path)) {
    auto written = os::write_through(path, bytes);
    if (!written.ok()) return with_context(context(), std::move(written).error());
    return written;
  }
  Status written = write_atomic(path, bytes, {.mode = mode, .create_parents = false});
  if (!written.ok()) return with_context(context(), std::move(written).error());
  return os::WrittenTo::kFile;
}

}  // namespace vt::format
