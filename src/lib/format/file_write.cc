#include "format/file_write.h"

#include "format/utf8.h"
#include "os/file_lock.h"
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

namespace {

Error already_exists(const std::string& path) {
  return Error{ErrorKind::kExists, shown_path(path) + " already exists; refusing to overwrite"};
}

// A file in the way of a parent directory is a failure to write, not the
// path being taken: only the refusal above carries kExists.
Status as_write_failure(Status status) {
  if (status.ok() || status.error().kind != ErrorKind::kExists) return status;
  Error error = std::move(status).error();
  error.kind = ErrorKind::kIo;
  return error;
}

}  // namespace

Status write_atomic(const std::string& path, std::string_view bytes, const os::ReplaceOptions& options) {
  return os::replace_file(path, temporary_path(path), bytes, options);
}

Status create_new_file(const std::string& path, std::string_view bytes, os::FileMode mode) {
  if (path.empty()) return write_atomic(path, bytes, {.mode = mode});
  VT_RETURN_IF_ERROR(as_write_failure(os::create_parent_directories(path)));
  const std::string_view directory = os::split_path(path).directory;
  auto lock = os::lock_directory(directory.empty() ? "." : std::string(directory));
  if (!lock.ok()) return as_write_failure(std::move(lock).error());
  VT_RETURN_IF_ERROR(refuse_existing(path));
  // A link that leads nowhere counts as nothing there, but the rename below
  // would find it in the way.
  os::remove_dangling_link(path);
  // Only the rename can find the path taken: the temporary was cleared
  // under the lock.
  Status written = write_atomic(path, bytes, {.mode = mode, .create_parents = false, .keep_existing = true});
  if (!written.ok() && written.error().kind == ErrorKind::kExists) return already_exists(path);
  return written;
}

Status refuse_existing(const std::string& path) {
  if (os::path_exists(path)) return already_exists(path);
  return {};
}

}  // namespace vt::format
