#include "format/bundle_writer.h"

#include <string_view>
#include <utility>

#include "format/json_escape.h"
#include "format/record_tables.h"

namespace vt::format {

Result<BundleStream::Frame> BundleStream::frame_of(const Receipt& head) {
  Receipt members = head;
  members.events.clear();
  auto bundle = encode_bundle(members);
  if (!bundle.ok()) return std::move(bundle).error();
  // Only "chain_head" and "created_at", both strings, sort before "events",
  // and a string holds no unescaped quote: the first match is the member.
  constexpr std::string_view kEvents = "\"events\":[";
  const size_t at = bundle.value().find(kEvents) + kEvents.size();
  Frame frame;
  frame.before_events = bundle.value().substr(0, at);
  frame.after_events = bundle.value().substr(at);
  return frame;
}

BundleStream::BundleStream(std::string before_events, os::ChunkPipe& out)
    : out_(out), before_events_(std::move(before_events)) {
  piece_.append(before_events_);
}

void BundleStream::add_event(const Event& event, const EventHashInput& hash_input) {
  if (!first_) piece_.push_back(',');
  first_ = false;
  if (event.command && event.exit_code) {
    // The hash input is canonical and the hash's member goes between its
    // neighbours in name order.
    const std::string_view bytes = hash_input.bytes;
    piece_.append(bytes.substr(0, hash_input.hash_at));
    piece_.append(",\"hash\":");
    append_escaped(piece_, event.hash);
    piece_.append(bytes.substr(hash_input.hash_at));
  } else {
    // Without a command or an exit code the hash input writes nulls that
    // the stored form leaves out: encode the event itself.
    write_record(event_writer_, event);
    auto bytes = event_writer_.finish();
    if (bytes.ok()) {
      piece_.append(bytes.value());
    } else if (!error_) {
      error_ = std::move(bytes).error();
    }
  }
  if (piece_.size() >= kPieceSize) send_full_piece();
}

void BundleStream::send_full_piece() {
  out_.push(std::move(piece_));
  piece_ = out_.take();
}

Result<bool> BundleStream::finish(const Receipt& head) {
  auto frame = frame_of(head);
  if (!frame.ok()) return std::move(frame).error();
  if (error_) return *error_;
  piece_.append(frame.value().after_events);
  out_.finish(std::move(piece_));
  return frame.value().before_events == before_events_;
}

}  // namespace vt::format
