#include "format/receipt_stream.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "format/field_codec.h"
#include "format/json_scanner.h"
#include "format/page_script.h"
#include "format/receipt_file.h"
#include "format/record_tables.h"
#include "format/records.h"
#include "format/utf8.h"
#include "os/file_view.h"

namespace vt::format {
namespace {

// The events member of a streamed receipt: each event read is handed on
// with the position just after it, and not kept.
struct EventStream {
  std::function<void()> begin;
  std::function<void(const Event&, size_t end)> each;
};

}  // namespace

template <>
struct Codec<EventStream> {
  // As Codec<std::vector<Event>> reads the list, element by element.
  static bool read(JsonScanner& s, EventStream* out) {
    if (s.peek_token() != '[') return s.fail_invalid_type("a sequence");
    out->begin();
    return s.read_array([&](size_t) {
      Event event;
      if (!Codec<Event>::read(s, &event)) return false;
      out->each(event, s.position());
      return true;
    });
  }
  // Never written: the events went to their taker as they were read.
  static void write(JsonWriter& w, const EventStream&) {
    w.begin_array();
    w.end_array();
  }
};

namespace {

using StreamedReceipt = BasicReceipt<EventStream>;

// How much of a mapped file is looked at before the part behind is let go.
constexpr size_t kReleaseStep = size_t{8} << 20;

Receipt without_events(StreamedReceipt&& r) {
  Receipt receipt;
  receipt.format = std::move(r.format);
  receipt.receipt_id = std::move(r.receipt_id);
  receipt.created_at = std::move(r.created_at);
  receipt.updated_at = std::move(r.updated_at);
  receipt.state = r.state;
  receipt.subject = std::move(r.subject);
  receipt.policy = std::move(r.policy);
  receipt.chain_head = std::move(r.chain_head);
  receipt.proof = std::move(r.proof);
  return receipt;
}

// How far from the end the members after the events are looked for.
constexpr size_t kLookBack = size_t{1} << 20;

// Reads the value of the last member `name` within the end of `json` that
// parses as a T. Candidates that do not (the name inside some string) are
// passed over, a few at most. Only the end is looked at: a receipt without
// the member is not searched (and paged in) whole.
template <typename T>
std::optional<T> last_member(std::string_view json, std::string_view name) {
  const std::string_view tail = json.substr(json.size() > kLookBack ? json.size() - kLookBack : 0);
  const std::string quoted = "\"" + std::string(name) + "\"";
  size_t at = tail.size();
  for (int tries = 0; tries < 4 && at > 0; ++tries) {
    at = tail.rfind(quoted, at - 1);
    if (at == std::string_view::npos) break;
    JsonScanner s(tail.substr(at + quoted.size()));
    T value;
    if (s.peek_token() != ':') continue;
    s.advance();
    if (Codec<T>::read(s, &value)) return value;
  }
  return std::nullopt;
}

// The members read so far, and the ones the stored form writes after the
// events as they appear near the end.
Receipt head_so_far(const StreamedReceipt& r, std::string_view json) {
  Receipt receipt;
  receipt.format = r.format;
  receipt.receipt_id = r.receipt_id;
  receipt.created_at = r.created_at;
  receipt.updated_at = r.updated_at;
  receipt.state = r.state;
  receipt.subject = r.subject;
  receipt.policy = r.policy;
  receipt.chain_head = last_member<std::string>(json, "chain_head").value_or(r.chain_head);
  receipt.proof = last_member<Proof>(json, "proof");
  if (!receipt.proof) receipt.proof = r.proof;
  return receipt;
}

// decode_receipt's steps; `passed(end)` is told how far the reading of the
// text (not of a page's extracted JSON) has come.
Result<Receipt> decode(std::string_view text, const EventSink& each, const EventsStart& start,
                       const std::function<void(size_t)>& passed) {
  std::string extracted;
  std::string_view json = text;
  const bool page = looks_like_html(text);
  if (page) {
    auto embedded = extract_embedded_json(text);
    if (!embedded.ok()) return std::move(embedded).error();
    extracted = std::move(embedded).value();
    json = extracted;
    passed(text.size());
  }
  StreamedReceipt receipt;
  receipt.events.begin = [&] {
    if (start) start(head_so_far(receipt, json));
  };
  receipt.events.each = [&](const Event& event, size_t end) {
    each(event);
    if (!page) passed(end);
  };
  JsonScanner scanner(json);
  if (!read_record(scanner, &receipt) || !scanner.finish()) {
    return with_context("invalid receipt JSON", scanner.error());
  }
  return without_events(std::move(receipt));
}

// check_utf8 of the whole text, a window at a time so that the pages
// looked at can be let go. Windows end before a byte that starts a
// sequence, so no sequence is cut.
Status valid_utf8_in_steps(os::FileView& view) {
  const std::string_view text = view.text();
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = begin + kReleaseStep < text.size() ? begin + kReleaseStep : text.size();
    for (int back = 0; back < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
         ++back) {
      --end;
    }
    VT_RETURN_IF_ERROR(check_utf8(text.substr(begin, end - begin)));
    view.release(begin, end);
    begin = end;
  }
  return {};
}

}  // namespace

Result<Receipt> decode_receipt_streamed(std::string_view text, const EventSink& each, const EventsStart& start) {
  return decode(text, each, start, [](size_t) {});
}

Result<Receipt> load_receipt_streamed(const std::string& path, const EventSink& each, const EventsStart& start) {
  auto read_error = [&](Error cause) { return with_context("could not read " + shown_path(path), std::move(cause)); };
  auto view = os::FileView::open(path, kMaxReceiptBytes);
  if (!view.ok()) return read_error(std::move(view).error());
  Status text = valid_utf8_in_steps(view.value());
  if (view.value().shortened()) return read_error(Error{ErrorKind::kIo, "file was shortened while it was read"});
  if (!text.ok()) return read_error(std::move(text).error());
  size_t released = 0;
  auto receipt = decode(view.value().text(), each, start, [&](size_t end) {
    if (end - released < kReleaseStep) return;
    view.value().release(released, end);
    released = end;
  });
  // Whatever was made of zeros standing in for a vanished end is not the
  // file's content, whether or not it parsed.
  if (view.value().shortened()) return read_error(Error{ErrorKind::kIo, "file was shortened while it was read"});
  return receipt;
}

}  // namespace vt::format
