#include "format/file_write.h"

#include "format/utf8.h"
#include "os/file_read.h"
#include "os/file_write.h"
#include "os/path.h"

namespace vt::format {

std::string temporary_path(const std::string& path) {
  const os::PathParts parts = os::split_path(path);
  const std::string_view name = parts.name;
  const size_t dot = name.rfind('.');
  // ".hidden", "receipt" and ".." have no extension; "r." has an empty one.
  const bool has_extension = dot != std::string_view::npos && dot != 0 && name != "..";
  std::string result(path, 0, parts.name_end);
  if (!has_extension) return result + ".file.tmp";
  if (!is_valid_utf8(name.substr(dot + 1))) {
    result.resize(result.size() - (name.size() - dot - 1));
    return result + "file.tmp";
  }
  return result + ".tmp";
}

Status write_atomic(const std::string& path, std::string_view bytes, mode_t mode) {
  return os::replace_file(path, temporary_path(path), bytes, mode);
}

Status refuse_existing(const std::string& path) {
  if (os::path_exists(path)) {
    return Error{ErrorKind::kExists, shown_path(path) + " already exists; refusing to overwrite"};
  }
  return {};
}

}  // namespace vt::format
