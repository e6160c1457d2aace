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

// No text read from JSON is this, for it is not UTF-8: it marks a member
// that the reading has not come to yet.
constexpr std::string_view kNotRead = "\xFF";

bool read_already(const std::string& text) { return text != kNotRead; }
bool read_already(const std::optional<Proof>& proof) { return !proof || proof->algorithm != kNotRead; }

Receipt without_events(StreamedReceipt&& r) {
  Receipt receipt;
  receipt.format = std::move(r.format);
  receipt.receipt_id = std::move(r.receipt_id);
  receipt.created_at = std::move(r.created_at);
  receipt.updated_at = std::move(r.updated_at);
  receipt.state = r.state;
  receipt.subject = std::move(r.subject);
  receipt.policy = std::move(r.policy);
  if (read_already(r.chain_head)) receipt.chain_head = std::move(r.chain_head);
  if (read_already(r.proof)) receipt.proof = std::move(r.proof);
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

// The members read so far; the chain head and proof, when the text has not
// come to them yet, as they appear near its end. One that was read stays
// as read: a lookalike in the last event's output does not replace it.
Receipt head_so_far(const StreamedReceipt& r, std::string_view json) {
  Receipt receipt;
  receipt.format = r.format;
  receipt.receipt_id = r.receipt_id;
  receipt.created_at = r.created_at;
  receipt.updated_at = r.updated_at;
  receipt.state = r.state;
  receipt.subject = r.subject;
  receipt.policy = r.policy;
  receipt.chain_head =
      read_already(r.chain_head) ? r.chain_head : last_member<std::string>(json, "chain_head").value_or("");
  receipt.proof = read_already(r.proof) ? r.proof : last_member<Proof>(json, "proof");
  return receipt;
}

// decode_receipt's steps on the source's JSON where it stands; `passed(end)`
// is told how far into the text the reading has come.
Result<Receipt> decode(const ReceiptSource& source, const EventSink& each, const EventsStart& start,
                       const std::function<void(size_t)>& passed) {
  auto span = source.json_span();
  if (!span.ok()) return std::move(span).error();
  const size_t begin = span.value().begin;
  const std::string_view json = source.text().substr(begin, span.value().end - begin);
  StreamedReceipt receipt;
  receipt.chain_head = kNotRead;
  receipt.proof.emplace().algorithm = kNotRead;
  receipt.events.begin = [&] {
    if (start) start(head_so_far(receipt, json));
  };
  receipt.events.each = [&](const Event& event, size_t end) {
    each(event);
    passed(begin + end);
  };
  JsonScanner scanner(json);
  if (!read_record(scanner, &receipt) || !scanner.finish()) {
    // A page's JSON is reported on as if its closing tags were restored.
    const size_t missing = source.is_page() ? restored_bytes_before(json, scanner.error_position()) : 0;
    return with_context("invalid receipt JSON", scanner.error(missing));
  }
  return without_events(std::move(receipt));
}

}  // namespace

Result<Receipt> read_receipt_streamed(ReceiptSource& source, const EventSink& each, const EventsStart& start) {
  auto span = source.json_span();
  size_t released = span.ok() ? span.value().begin : 0;
  auto receipt = decode(source, each, start, [&](size_t end) {
    if (end - released < ReceiptSource::kWindow) return;
    source.release(released, end);
    released = end;
  });
  // Whatever was made of zeros standing in for a vanished end is not the
  // file's content, whether or not it parsed.
  VT_RETURN_IF_ERROR(source.still_whole());
  return receipt;
}

Result<Receipt> read_receipt_whole(const ReceiptSource& source) {
  auto receipt = decode_receipt(source.text());
  VT_RETURN_IF_ERROR(source.still_whole());
  return receipt;
}

Result<Receipt> decode_receipt_streamed(std::string_view text, const EventSink& each, const EventsStart& start) {
  ReceiptSource source = ReceiptSource::of_text(text);
  return read_receipt_streamed(source, each, start);
}

Result<Receipt> load_receipt_streamed(const std::string& path, const EventSink& each, const EventsStart& start) {
  auto source = ReceiptSource::open(path);
  if (!source.ok()) return std::move(source).error();
  return read_receipt_streamed(source.value(), each, start);
}

}  // namespace vt::format
