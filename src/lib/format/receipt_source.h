#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "format/page_script.h"
#include "os/file_view.h"
#include "result.h"

namespace vt::format {

// The bytes of one receipt file, taken from the file once and then read as
// often as a caller needs, every reading seeing the same bytes however the
// file arrived. A regular file is mapped, and the pages a reading has
// passed can be handed back (they come back from the file when read
// again), so a file of hundreds of megabytes is read in a window of it.
// Anything that cannot be read twice (a pipe, a FIFO, /dev/stdin) is kept
// in memory whole, within kMaxReceiptBytes.
class ReceiptSource {
 public:
  // How much of a mapped file is read before the part behind is let go.
  static constexpr size_t kWindow = size_t{8} << 20;

  // Reads the file and checks it for UTF-8, a window at a time. Messages:
  // load_receipt's for reading, "could not read <shown path>: <cause>",
  // also when the file is cut short meanwhile ("file was shortened while
  // it was read").
  static Result<ReceiptSource> open(const std::string& path);
  // A text that the caller holds (valid UTF-8) while the source lives.
  static ReceiptSource of_text(std::string_view text);

  std::string_view text() const { return view_ ? view_->text() : text_; }
  // Whether the text is a page: the first character after white space is
  // "<" (looks_like_html).
  bool is_page() const { return page_; }
  // Where the receipt's JSON lies in the text: the whole text, or a page's
  // embedded JSON as it stands in the page (EmbeddedJsonFinder), with
  // extract_embedded_json's errors.
  Result<EmbeddedJsonFinder::Span> json_span() const;
  // Hands back the pages within [begin, end), for a mapped file.
  void release(size_t begin, size_t end);
  // The text copied out whole, for a reader that needs it in one string;
  // a mapped file's pages are let go as they are copied, so the file is
  // not held twice.
  std::string copy_text();
  // Fails with the shortened message when the file was cut short since it
  // was opened: what was read is then not the file. Ask after a reading.
  Status still_whole() const;

 private:
  ReceiptSource() = default;

  std::string path_;
  std::optional<os::FileView> view_;
  std::string_view text_;  // Without a view: the caller's text.
  bool page_ = false;
  EmbeddedJsonFinder finder_;
};

}  // namespace vt::format
