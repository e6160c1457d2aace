#include "format/bundle_writer.h"

#include "format/json_escape.h"
#include "format/record_tables.h"

namespace vt::format {
namespace {

constexpr size_t kReceiptEvents = member_index<Receipt>("events");
constexpr size_t kReceiptProof = member_index<Receipt>("proof");
static_assert(kReceiptEvents != kNoMember && kReceiptProof != kNoMember);

}  // namespace

// The events are written first and the other members after them; the
// canonical writer puts members in order when the object closes, moving the
// events once.
BundleWriter::BundleWriter(size_t expected_size) {
  w_.reserve(expected_size);
  w_.begin_object();
  w_.key("events");
  w_.begin_array();
}

void BundleWriter::add_event(const Event& event) { write_record(w_, event); }

void BundleWriter::add_event(const Event& event, const EventHashInput& hash_input) {
  if (!event.command || !event.exit_code) {
    add_event(event);
    return;
  }
  // The hash input is canonical and the hash's member goes between its
  // neighbours in name order.
  const std::string_view bytes = hash_input.bytes;
  spliced_.assign(bytes.substr(0, hash_input.hash_at));
  spliced_.append(",\"hash\":");
  append_escaped(spliced_, event.hash);
  spliced_.append(bytes.substr(hash_input.hash_at));
  w_.canonical_value(spliced_);
}

Result<std::string> BundleWriter::finish(const Receipt& receipt) {
  w_.end_array();
  write_members(w_, receipt, Absent::kLeaveOut, kReceiptEvents, kReceiptProof);
  w_.end_object();
  return w_.finish();
}

}  // namespace vt::format
