/*
 * Turns records and JSON values into text by running one writer over them, where the writer type
 * picks the form. Records go through their schema tables, so member names and order come from
 * there. The hash input and the bundle each drop one member, the one computed from those very
 * bytes.
 */
#include "format/record_json.h"

#include "format/canonical_writer.h"
#include "format/json_writer.h"
#include "format/ordered_writer.h"
#include "format/record_tables.h"

namespace vt::format {
namespace {

constexpr size_t kEventHash = member_index<Event>("hash");
constexpr size_t kReceiptProof = member_index<Receipt>("proof");
// A renamed table row would give kNoMember, which leaves nothing out; this stops the build
// instead.
static_assert(kEventHash != kNoMember && kReceiptProof != kNoMember);

template <typename Writer, typename T>
auto encode_record(const T& record) {
  Writer w;
  write_record(w, record);
  return w.finish();
}

template <typename Writer>
auto encode_value(const JsonValue& value) {
  Writer w;
  write_value(w, value);
  return w.finish();
}

}  // namespace

Result<std::string> encode_compact(const JsonValue& value) { return encode_value<CanonicalWriter>(value); }
std::string encode_pretty(const JsonValue& value) { return encode_value<PrettyWriter>(value); }
std::string encode_single_line(const JsonValue& value) { return encode_value<SingleLineWriter>(value); }

std::string encode_pretty(const Receipt& receipt) { return encode_record<PrettyWriter>(receipt); }
std::string encode_single_line(const Receipt& receipt) { return encode_record<SingleLineWriter>(receipt); }
void encode_single_line(const Event& event, std::string& out) {
  SingleLineWriter w;
  // The writer takes over the memory of `out`, which holds no usable text until finish() is
  // assigned back.
  w.start_in(std::move(out));
  write_record(w, event);
  out = w.finish();
}
std::string encode_pretty(const KeyFile& key) { return encode_record<PrettyWriter>(key); }

Result<std::string> encode_event_hash_input(const Event& event) {
  CanonicalWriter w;
  w.begin_object();
  write_members(w, event, Absent::kWriteNull, kEventHash);
  w.end_object();
  return w.finish();
}

Result<EventHashInput> encode_event_hash_input_with_place(const Event& event) {
  // write_members in name order, with a stop at the hash's place.
  CanonicalWriter w;
  size_t hash_at = 0;
  w.begin_object();
  for (size_t at : kNameOrder<Event>) {
    if (at == kEventHash) {
      // Name order puts `hash` between `exit_code` and `input`, so the offset falls right after
      // the exit code's value: 44 for `{"artifacts":[],"command":null,"exit_code":0`.
      hash_at = w.size();
      continue;
    }
    w.key(RecordSchema<Event>::kMembers[at].name);
    // No presence check here: an absent optional writes null, matching Absent::kWriteNull above.
    RecordSchema<Event>::kMembers[at].write(w, event);
  }
  w.end_object();
  auto bytes = w.finish();
  if (!bytes.ok()) return std::move(bytes).error();
  return EventHashInput{std::move(bytes).value(), hash_at};
}

Result<std::string> encode_bundle(const Receipt& receipt) {
  CanonicalWriter w;
  w.begin_object();
  // Only the receipt's own `proof` is dropped; each event keeps its `hash`, so the signature
  // covers the hashes too.
  write_members(w, receipt, Absent::kLeaveOut, kReceiptProof);
  w.end_object();
  return w.finish();
}

}  // namespace vt::format
