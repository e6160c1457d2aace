#include "os/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_read.h"
#include "os/path.h"
#include "os/system_error.h"
#include "os/unique_fd.h"

namespace vt::os {
namespace {

// mkdir -p: a directory that already exists, or that appears meanwhile, is
// fine; anything else standing in the way is the error.
Status create_directories(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0777) == 0) return {};
  int error_number = errno;
  if (error_number == ENOENT) {
    const std::string_view parent = split_path(directory).directory;
    if (!parent.empty()) VT_RETURN_IF_ERROR(create_directories(std::string(parent)));
    if (::mkdir(directory.c_str(), 0777) == 0) return {};
    error_number = errno;
  }
  if (is_directory(directory)) return {};
  return system_error(error_number);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_system_error();
    }
    if (written == 0) return Error{ErrorKind::kIo, "failed to write whole buffer"};
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

// close can report a delayed write error, so its result counts.
Status close_checked(UniqueFd file) {
  if (::close(file.release()) != 0) return last_system_error();
  return {};
}

Status sync_directory(const std::string& directory) {
  const UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return last_system_error();
  if (::fsync(dir.get()) != 0) return last_system_error();
  return {};
}

}  // namespace

// The temporary is created fresh and exclusively: a stale one is removed
// first, and O_EXCL | O_NOFOLLOW means a name planted in the meantime (a
// link, another user's file) makes the write fail instead of being written
// through.
Status replace_file(const std::string& path, const std::string& temporary,
                    std::string_view bytes, mode_t mode) {
  if (path.empty()) return system_error(ENOENT);
  const std::string directory(split_path(path).directory);
  if (!directory.empty()) VT_RETURN_IF_ERROR(create_directories(directory));

  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return last_system_error();
  UniqueFd file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, mode));
  if (!file.valid()) return last_system_error();
  VT_RETURN_IF_ERROR(write_all(file.get(), bytes));
  if (::fsync(file.get()) != 0) return last_system_error();
  VT_RETURN_IF_ERROR(close_checked(std::move(file)));

  // A failed rename leaves the temporary in place for inspection.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return last_system_error();
  return sync_directory(directory.empty() ? "." : directory);
}

Status write_plain(const std::string& path, std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return last_system_error();
  VT_RETURN_IF_ERROR(write_all(file.get(), bytes));
  return close_checked(std::move(file));
}

Status set_permissions(const std::string& path, mode_t mode) {
  int rc;
  do {
    rc = ::chmod(path.c_str(), mode);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return last_system_error();
  return {};
}

Status create_directory(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) != 0) return last_system_error();
  return {};
}

Status remove_file(const std::string& path) {
  // unlink refuses a directory with EISDIR on Linux, which is the answer we
  // want: only receipts and key files are ever deleted.
  if (::unlink(path.c_str()) != 0) return last_system_error();
  return {};
}

}  // namespace vt::os
