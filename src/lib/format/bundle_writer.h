#pragma once

#include <cstddef>
#include <string>

#include "format/canonical_writer.h"
#include "format/record_json.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// encode_bundle for a receipt whose events come one at a time, as they are
// read: the same bytes, without the receipt being held whole.
class BundleWriter {
 public:
  // `expected_size`: room to make for the bundle at once (its stored file's
  // size is enough), so that a large one is not copied as it grows.
  explicit BundleWriter(size_t expected_size = 0);
  // The next event, in the receipt's order.
  void add_event(const Event& event);
  // The same, from the event's hash input already made (for its hash),
  // which spares encoding the event a second time.
  void add_event(const Event& event, const EventHashInput& hash_input);
  // The bundle of the events added and `receipt`'s other members (its own
  // events, if any, play no part). Fails as encode_bundle does. Once only.
  Result<std::string> finish(const Receipt& receipt);

 private:
  CanonicalWriter w_;
  std::string spliced_;
};

}  // namespace vt::format
