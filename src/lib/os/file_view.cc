#include "os/file_view.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os/file_read.h"
#include "os/system_error.h"
#include "os/unique_fd.h"

namespace vt::os {

Result<FileView> FileView::open(const std::string& path, size_t limit) {
  int raw = -1;
  do {
    raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return last_system_error();
  UniqueFd fd(raw);

  FileView view;
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<uint64_t>(info.st_size) > limit) return system_error(EFBIG);
    const size_t size = static_cast<size_t>(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (map != MAP_FAILED) {
      // Read once from front to back: the kernel may read ahead generously.
      ::madvise(map, size, MADV_SEQUENTIAL);
      view.map_ = map;
      view.map_size_ = size;
      view.text_ = std::string_view(static_cast<const char*>(map), size);
      return view;
    }
    // Mapping failed (address space, a file system without it): read it.
  }
  auto bytes = read_all(fd.get(), limit);
  if (!bytes.ok()) return std::move(bytes).error();
  view.copy_ = std::move(bytes).value();
  view.text_ = view.copy_;
  return view;
}

FileView::FileView(FileView&& other) noexcept
    : copy_(std::move(other.copy_)),
      map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      text_(map_ != nullptr ? std::exchange(other.text_, {}) : std::string_view(copy_)) {
  other.text_ = {};
}

FileView::~FileView() {
  if (map_ != nullptr) ::munmap(map_, map_size_);
}

void FileView::release(size_t begin, size_t end) {
  if (map_ == nullptr) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t first = (begin + page - 1) / page * page;
  const size_t last = (end < map_size_ ? end : map_size_) / page * page;
  if (last <= first) return;
  // Pages of a private mapping that were only read come back from the file.
  ::madvise(static_cast<char*>(map_) + first, last - first, MADV_DONTNEED);
}

}  // namespace vt::os
