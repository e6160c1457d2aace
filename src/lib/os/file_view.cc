#include "os/file_view.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "os/file_read.h"
#include "os/system_error.h"
#include "os/unique_fd.h"

namespace vt::os {

namespace {

// The mapping the bus-error handler answers for, and what it found. Plain
// atomics: the handler may read them at any instruction.
std::atomic<char*> guarded_begin{nullptr};
std::atomic<size_t> guarded_size{0};
std::atomic<size_t> page_size{0};
volatile sig_atomic_t guarded_shortened = 0;
struct sigaction previous_action {};

void on_bus_error(int, siginfo_t* info, void*) {
  char* const begin = guarded_begin.load();
  char* const at = static_cast<char*>(info->si_addr);
  const size_t page = page_size.load();
  if (begin != nullptr && page != 0 && at >= begin && at < begin + guarded_size.load()) {
    // A page past the file's new end: put a page of zeros in its place,
    // and the read that faulted runs again on it.
    char* const start = begin + (static_cast<size_t>(at - begin) / page) * page;
    if (::mmap(start, page, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) != MAP_FAILED) {
      guarded_shortened = 1;
      return;
    }
  }
  // Not ours: as if we had never been here. The fault repeats under the
  // previous disposition.
  ::sigaction(SIGBUS, &previous_action, nullptr);
}

// Starts answering for [begin, begin + size); false when another mapping
// is answered for already.
bool guard(char* begin, size_t size) {
  char* expected = nullptr;
  if (!guarded_begin.compare_exchange_strong(expected, begin)) return false;
  page_size.store(static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
  guarded_size.store(size);
  guarded_shortened = 0;
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGBUS, &action, &previous_action) != 0) {
    guarded_begin.store(nullptr);
    return false;
  }
  return true;
}

void unguard() {
  ::sigaction(SIGBUS, &previous_action, nullptr);
  guarded_size.store(0);
  guarded_begin.store(nullptr);
}

}  // namespace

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
    if (map != MAP_FAILED && !guard(static_cast<char*>(map), size)) {
      ::munmap(map, size);
      map = MAP_FAILED;
    }
    if (map != MAP_FAILED) {
      // Read once from front to back: the kernel may read ahead generously.
      ::madvise(map, size, MADV_SEQUENTIAL);
      view.fd_ = std::move(fd);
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
      fd_(std::move(other.fd_)),
      map_(std::exchange(other.map_, nullptr)),
      map_size_(std::exchange(other.map_size_, 0)),
      text_(map_ != nullptr ? std::exchange(other.text_, {}) : std::string_view(copy_)) {
  other.text_ = {};
}

FileView::~FileView() {
  if (map_ == nullptr) return;
  unguard();
  ::munmap(map_, map_size_);
}

bool FileView::shortened() const {
  if (map_ == nullptr) return false;
  if (guarded_shortened != 0) return true;
  struct stat info {};
  return ::fstat(fd_.get(), &info) == 0 && static_cast<uint64_t>(info.st_size) < map_size_;
}

void FileView::release(size_t begin, size_t end) {
  if (map_ == nullptr) return;
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t first = begin / page * page;
  const size_t last = (end < map_size_ ? end : map_size_) / page * page;
  if (last <= first) return;
  // Pages of a private mapping that were only read come back from the file.
  ::madvise(static_cast<char*>(map_) + first, last - first, MADV_DONTNEED);
}

}  // namespace vt::os
