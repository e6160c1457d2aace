#include "format/bundle_writer.h"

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

Result<std::string> BundleWriter::finish(const Receipt& receipt) {
  w_.end_array();
  write_members(w_, receipt, Absent::kLeaveOut, kReceiptEvents, kReceiptProof);
  w_.end_object();
  return w_.finish();
}

}  // namespace vt::format
