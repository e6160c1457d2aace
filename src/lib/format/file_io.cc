#include "format/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "format/record_json.h"
#include "format/utf8.h"

namespace vt::format {

void close_descriptor(int fd) noexcept {
  // Don't retry close on EINTR: the descriptor is gone either way.
  ::close(fd);
}

namespace {

Error last_system_error() { return Error{ErrorKind::kIo, system_error_text(errno)}; }

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Length of `path` without trailing slashes, keeping a lone "/".
size_t trimmed_length(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  return end;
}

// Where the final name of `path` starts (after its last slash, trailing
// slashes ignored), with that name.
struct PathSplit {
  std::string_view directory;  // empty when the path has no directory part
  std::string_view name;
  size_t name_end;
};

PathSplit split_path(std::string_view path) {
  size_t end = trimmed_length(path);
  std::string_view kept = path.substr(0, end);
  size_t slash = kept.rfind('/');
  if (slash == std::string_view::npos) return {{}, kept, end};
  std::string_view directory = kept.substr(0, slash == 0 ? 1 : slash);
  return {directory, kept.substr(slash + 1), end};
}

// mkdir -p: a directory that already exists, or that appears meanwhile, is
// fine; anything else standing in the way is the error.
Status create_directories(const std::string& directory) {
  if (::mkdir(directory.c_str(), 0777) == 0) return {};
  int error_number = errno;
  if (error_number == ENOENT) {
    std::string_view parent = split_path(directory).directory;
    if (!parent.empty()) {
      Status created = create_directories(std::string(parent));
      if (!created.ok()) return created;
    }
    if (::mkdir(directory.c_str(), 0777) == 0) return {};
    error_number = errno;
  }
  if (is_directory(directory)) return {};
  return Error{ErrorKind::kIo, system_error_text(error_number)};
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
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
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return last_system_error();
  if (::fsync(dir.get()) != 0) return last_system_error();
  return {};
}

}  // namespace

Result<InputFile> InputFile::open(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return last_system_error();
  return InputFile(std::move(fd));
}

Result<size_t> InputFile::read_some(char* buffer, size_t size) {
  ssize_t got = ::read(fd_.get(), buffer, size);
  if (got < 0) return last_system_error();
  return static_cast<size_t>(got);
}

std::string temporary_path(const std::string& path) {
  PathSplit split = split_path(path);
  std::string_view name = split.name;
  size_t dot = name.rfind('.');
  // ".hidden", "receipt" and ".." have no extension; "r." has an empty one.
  bool has_extension = dot != std::string_view::npos && dot != 0 && name != "..";
  std::string result(path, 0, split.name_end);
  if (!has_extension) return result + ".file.tmp";
  if (!is_valid_utf8(name.substr(dot + 1))) {
    result.resize(result.size() - (name.size() - dot - 1));
    return result + "file.tmp";
  }
  return result + ".tmp";
}

// The temporary is created fresh and exclusively: a stale one is removed
// first, and O_EXCL | O_NOFOLLOW means a name planted in the meantime (a
// link, another user's file) makes the write fail instead of being written
// through. The data and then the rename are synced, so a crash leaves the
// old file or the new one, never a partial one.
Status write_atomic(const std::string& path, std::string_view bytes,
                    std::optional<mode_t> mode) {
  if (path.empty()) return Error{ErrorKind::kIo, system_error_text(ENOENT)};
  PathSplit split = split_path(path);
  std::string directory(split.directory);
  if (!directory.empty()) {
    Status created = create_directories(directory);
    if (!created.ok()) return created;
  }

  std::string temporary = temporary_path(path);
  if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return last_system_error();
  UniqueFd file(::open(temporary.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC,
                       mode.value_or(0666)));
  if (!file.valid()) return last_system_error();
  Status written = write_all(file.get(), bytes);
  if (!written.ok()) return written;
  if (::fsync(file.get()) != 0) return last_system_error();
  Status closed = close_checked(std::move(file));
  if (!closed.ok()) return closed;

  // A failed rename leaves the temporary in place for inspection.
  if (::rename(temporary.c_str(), path.c_str()) != 0) return last_system_error();
  return sync_directory(directory.empty() ? "." : directory);
}

Status write_receipt(const std::string& path, const Receipt& receipt) {
  Status written = write_atomic(path, encode_pretty(receipt));
  if (!written.ok()) {
    return Error{ErrorKind::kInvalidInput, "could not write " + shown_path(path) + ": " + written.error().message};
  }
  return {};
}

Status write_plain(const std::string& path, std::string_view bytes) {
  UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return last_system_error();
  Status written = write_all(file.get(), bytes);
  if (!written.ok()) return written;
  return close_checked(std::move(file));
}

Status refuse_existing(const std::string& path) {
  if (path_exists(path)) {
    return Error{ErrorKind::kInvalidInput, shown_path(path) + " already exists; refusing to overwrite"};
  }
  return {};
}

}  // namespace vt::format
