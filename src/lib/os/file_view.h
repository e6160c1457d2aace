#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "os/unique_fd.h"
#include "result.h"

namespace vt::os {

// The whole content of a file for one read from front to back, with
// read_file's limit and messages. A regular file is mapped rather than
// copied, and the part already read can be handed back (release), so
// that reading a file of hundreds of megabytes holds only a window of it in
// memory; a released page is read again from the file if it is touched
// later, so the text stays whole. Anything else (a pipe, /proc, an empty
// file) is read into memory as read_file does.
//
// A mapped file that another program shortens while it is being read
// (a copy over it truncates it first) would end the process with SIGBUS.
// While a view is mapped, a handler catches that fault inside the mapping:
// the missing pages read as zeros from then on, and shortened() says so,
// so the reader can fail cleanly. A cut within the last page raises no
// fault (the rest of that page reads as zeros), so shortened() also asks
// the file for its size. This program itself only ever replaces
// receipts whole, by rename, which leaves a mapped file as it was. One
// view is mapped at a time; another opened meanwhile is read instead.
class FileView {
 public:
  static Result<FileView> open(const std::string& path, size_t limit);

  FileView(FileView&& other) noexcept;
  FileView& operator=(FileView&&) = delete;
  FileView(const FileView&) = delete;
  FileView& operator=(const FileView&) = delete;
  ~FileView();

  std::string_view text() const { return text_; }
  // Lets go of the pages that hold [begin, end), all but the one that
  // holds `end` (a no-op for read files): releasing [a, b) and then
  // [b, c) lets go of every page before the one that holds c. Released
  // pages that are read again count again, until they are released again.
  // The kernel may map a file in runs of pages (huge pages), and letting
  // go of part of a run lets go of it all, so text just before `begin`
  // may have to come back from the file too: readers that look back a
  // little release behind them, not at the byte they are at.
  void release(size_t begin, size_t end);
  // Whether the file was found shorter than it was when opened, at some
  // point while the view was read, or is shorter now; the text is then not
  // the file's. Ask once the reading is done, and whenever what was read
  // makes no sense.
  bool shortened() const;

 private:
  FileView() = default;

  std::string copy_;  // The bytes, when they were read rather than mapped.
  UniqueFd fd_;       // The mapped file, to ask for its size.
  void* map_ = nullptr;
  size_t map_size_ = 0;
  std::string_view text_;
};

}  // namespace vt::os
