#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "format/canonical_writer.h"
#include "format/record_json.h"
#include "format/records.h"
#include "os/parallel.h"
#include "result.h"

namespace vt::format {

// encode_bundle for a receipt whose events come one at a time, as they are
// read, sent on in pieces as it is made: the bundle of a receipt of a
// million events is never held whole. Its bytes before the events (the
// members that sort before "events") must be known when it starts; the
// rest comes from the receipt at the end.
class BundleStream {
 public:
  // The bundle of a receipt with `head`'s members and no events, cut where
  // the events go: the bytes before the first event and from the "]" after
  // the last. `head`'s own events and proof play no part.
  struct Frame {
    std::string before_events;
    std::string after_events;
  };
  static Result<Frame> frame_of(const Receipt& head);

  // Pieces go to `out`, each about kPieceSize.
  static constexpr size_t kPieceSize = size_t{1} << 20;
  BundleStream(std::string before_events, os::ChunkPipe& out);

  // The next event, in the receipt's order, with its hash input already
  // made (for its hash): that spares encoding the event a second time.
  void add_event(const Event& event, const EventHashInput& hash_input);

  // Sends the rest of the bundle, from `head`, and finishes `out`: the
  // last piece is consumed on the calling thread. Fails as encode_bundle
  // does. True when `head`'s bytes before the events are the ones the
  // stream began with, so that what was sent is its bundle. Once only.
  Result<bool> finish(const Receipt& head);

 private:
  void send_full_piece();

  os::ChunkPipe& out_;
  std::string before_events_;
  std::string piece_;
  CanonicalWriter event_writer_;
  bool first_ = true;
  std::optional<Error> error_;
};

}  // namespace vt::format
