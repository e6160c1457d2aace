#include "integrity/chain.h"

#include <cstdint>
#include <string>

#include "format/record_json.h"
#include "integrity/digest.h"

namespace vt::integrity {

Result<std::string> event_hash(const format::Event& event) {
  auto input = format::encode_event_hash_input(event);
  if (!input.ok()) return input.error();
  return digest_hex(input.value());
}

// The tests run in a fixed order per event (sequence, link, contents) so that
// the first break is always named the same way, whatever else is wrong.
Status check_chain(const format::Receipt& receipt) {
  const std::string* expected = &kGenesis;
  uint64_t position = 0;
  for (const format::Event& event : receipt.events) {
    ++position;
    auto broken = [&](const char* what) {
      return Error{ErrorKind::kInvalidInput, "event " + std::to_string(position) + what};
    };
    if (event.sequence != position) return broken(" has an invalid sequence");
    if (event.previous_hash != *expected) return broken(" does not link to the previous event");
    auto computed = event_hash(event);
    if (!computed.ok()) return computed.error();
    if (computed.value() != event.hash) return broken(" hash does not match its contents");
    expected = &event.hash;
  }
  if (receipt.chain_head != *expected) return Error{ErrorKind::kInvalidInput, "chain head does not match the final event"};
  return {};
}

}  // namespace vt::integrity
