#include "format/receipt_source.h"

#include <algorithm>
#include <utility>

#include "format/receipt_file.h"
#include "format/utf8.h"

namespace vt::format {
namespace {

Error read_error(const std::string& path, Error cause) {
  return with_context("could not read " + shown_path(path), std::move(cause));
}

}  // namespace

Result<ReceiptSource> ReceiptSource::open(const std::string& path) {
  auto view = os::FileView::open(path, kMaxReceiptBytes);
  if (!view.ok()) return read_error(path, std::move(view).error());
  ReceiptSource source;
  source.path_ = path;
  source.view_.emplace(std::move(view).value());
  source.page_ = looks_like_html(source.text());
  // check_utf8 of the whole text, and a page's markers looked for, a
  // window at a time so that the pages looked at can be let go. Windows
  // end before a byte that starts a sequence, so no sequence is cut. The
  // markers' search looks a little behind the window, at text that is
  // not let go yet: touching a page let go would bring back the whole
  // run of pages the kernel keeps it in, and they would stay.
  const std::string_view text = source.text();
  Status utf8;
  size_t released = 0;
  for (size_t begin = 0; begin < text.size() && utf8.ok();) {
    size_t end = begin + kWindow < text.size() ? begin + kWindow : text.size();
    for (int back = 0; back < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back) {
      --end;
    }
    utf8 = check_utf8(text.substr(begin, end - begin));
    size_t done = end;
    if (source.page_) {
      source.finder_.look(text, end);
      done = std::min(done, source.finder_.done_before());
    }
    source.view_->release(released, done);
    released = done;
    begin = end;
  }
  source.view_->release(released, text.size());
  // Zeros standing in for a vanished end are valid UTF-8 or not by chance.
  VT_RETURN_IF_ERROR(source.still_whole());
  if (!utf8.ok()) return read_error(path, std::move(utf8).error());
  return source;
}

ReceiptSource ReceiptSource::of_text(std::string_view text) {
  ReceiptSource source;
  source.text_ = text;
  source.page_ = looks_like_html(text);
  if (source.page_) source.finder_.look(text, text.size());
  return source;
}

Result<EmbeddedJsonFinder::Span> ReceiptSource::json_span() const {
  if (!page_) return EmbeddedJsonFinder::Span{0, text().size()};
  return finder_.span();
}

void ReceiptSource::release(size_t begin, size_t end) {
  if (view_) view_->release(begin, end);
}

std::string ReceiptSource::copy_text() {
  const std::string_view whole = text();
  std::string copy;
  copy.reserve(whole.size());
  for (size_t begin = 0; begin < whole.size(); begin += kWindow) {
    copy.append(whole.substr(begin, kWindow));
    release(begin, begin + kWindow);
  }
  return copy;
}

Status ReceiptSource::still_whole() const {
  if (view_ && view_->shortened()) {
    return read_error(path_, Error{ErrorKind::kIo, "file was shortened while it was read"});
  }
  return {};
}

}  // namespace vt::format
