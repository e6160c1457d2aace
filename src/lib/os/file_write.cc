#include "os/file_write.h"

#include <fcntl.h>
#include <stdio.h>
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

// Writes, syncs and closes the new temporary; a partial one never stays.
Status fill_temporary(UniqueFd file, const std::string& temporary, std::string_view bytes) {
  Status filled = write_all(file.get(), bytes);
  if (filled.ok() && ::fsync(file.get()) != 0) filled = last_system_error();
  if (filled.ok()) {
    filled = close_checked(std::move(file));
  } else {
    file.reset();
  }
  if (!filled.ok()) ::unlink(temporary.c_str());
  return filled;
}

// Moves the temporary onto the path without ever replacing what is there.
// A file system that cannot rename that way still makes a hard link
// atomically, and refuses it with EEXIST the same.
Status rename_keeping_existing(const std::string& temporary, const std::string& path) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL) return last_system_error();
  if (::link(temporary.c_str(), path.c_str()) != 0) return last_system_error();
  ::unlink(temporary.c_str());
  return {};
}

Status rename_into_place(const std::string& temporary, const std::string& path, bool keep_existing) {
  if (keep_existing) return rename_keeping_existing(temporary, path);
  if (::rename(temporary.c_str(), path.c_str()) != 0) return last_system_error();
  return {};
}

}  // namespace

Status write_all(int fd, std::string_view bytes, int* error_number) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (error_number != nullptr) *error_number = errno;
      return last_system_error();
    }
    if (written == 0) return Error{ErrorKind::kIo, "failed to write whole buffer"};
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return {};
}

Status create_parent_directories(const std::string& path) {
  const std::string directory(split_path(path).directory);
  if (directory.empty()) return {};
  return create_directories(directory);
}

// The temporary is created fresh and exclusively: a stale one is removed
// first, and O_EXCL | O_NOFOLLOW means a name planted in the meantime (a
// link, another user's file) makes the write fail instead of being written
// through.
Status replace_file(const std::string& path, const std::string& temporary, std::string_view bytes,
                    const ReplaceOptions& options) {
  if (path.empty()) return system_error(ENOENT);
  if (options.create_parents) VT_RETURN_IF_ERROR(create_parent_directories(path));

  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return last_system_error();
  UniqueFd file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, options.mode));
  if (!file.valid()) return last_system_error();
  VT_RETURN_IF_ERROR(fill_temporary(std::move(file), temporary, bytes));

  // A failed rename leaves the temporary in place for inspection, unless the
  // file was to be new: its bytes may be a private key, which must exist
  // once, where it was asked for, or not at all.
  Status renamed = rename_into_place(temporary, path, options.keep_existing);
  if (!renamed.ok()) {
    if (options.keep_existing) ::unlink(temporary.c_str());
    return renamed;
  }
  const std::string directory(split_path(path).directory);
  return sync_directory(directory.empty() ? "." : directory);
}

Status write_plain(const std::string& path, std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return last_system_error();
  VT_RETURN_IF_ERROR(write_all(file.get(), bytes));
  return close_checked(std::move(file));
}

bool is_write_through_path(const std::string& path) {
  if (path.starts_with("/dev/") || path.starts_with("/proc/")) return true;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

Result<WrittenTo> write_through(const std::string& path, std::string_view bytes) {
  // O_TRUNC empties a regular file and means nothing to a device, a FIFO or
  // a terminal; O_NOCTTY keeps a terminal from becoming ours.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_system_error();
  UniqueFd file(fd);
  struct stat written {}, standard_output {};
  const bool to_standard_output = ::fstat(file.get(), &written) == 0 &&
                                  ::fstat(STDOUT_FILENO, &standard_output) == 0 &&
                                  written.st_dev == standard_output.st_dev && written.st_ino == standard_output.st_ino;
  VT_RETURN_IF_ERROR(write_all(file.get(), bytes));
  VT_RETURN_IF_ERROR(close_checked(std::move(file)));
  return to_standard_output ? WrittenTo::kStandardOutput : WrittenTo::kFile;
}

void remove_dangling_link(const std::string& path) {
  struct stat link {}, target {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  if (::stat(path.c_str(), &target) == 0) return;
  ::unlink(path.c_str());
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
