#pragma once

#include <string>

#include "format/canonical_writer.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// encode_bundle for a receipt whose events come one at a time, as they are
// read: the same bytes, without the receipt being held whole.
class BundleWriter {
 public:
  BundleWriter();
  // The next event, in the receipt's order.
  void add_event(const Event& event);
  // The bundle of the events added and `receipt`'s other members (its own
  // events, if any, play no part). Fails as encode_bundle does. Once only.
  Result<std::string> finish(const Receipt& receipt);

 private:
  CanonicalWriter w_;
};

}  // namespace vt::format
