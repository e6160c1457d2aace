/*
 * Recomputes each event's digest and follows the links between events, so that a receipt whose
 * events were altered, reordered or removed is reported at its first break. ChainCheck carries the
 * state from one event to the next: the position and the last accepted hash. The one-shot check
 * feeds the same class, so both give the same result.
 */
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

Status check_chain(const format::Receipt& receipt) {
  ChainCheck chain;
  for (const format::Event& event : receipt.events) {
    chain.add(event);
    if (!chain.intact()) break;
  }
  return chain.finish(receipt.chain_head);
}

// The tests run in a fixed order per event (sequence, link, contents) so that
// the first break is always named the same way, whatever else is wrong.
void ChainCheck::add(const format::Event& event) {
  if (!status_.ok()) return;
  auto input = format::encode_event_hash_input(event);
  if (!input.ok()) {
    add(event, input.error());
  } else {
    add(event, std::string_view(input.value()));
  }
}

void ChainCheck::add(const format::Event& event, const Result<std::string_view>& hash_input) {
  if (!status_.ok()) return;
  // Counted before the tests, so the first event must have sequence 1 and messages number events
  // from 1.
  ++position_;
  auto broken = [&](const char* what) {
    return Error{ErrorKind::kInvalidInput, "event " + std::to_string(position_) + what};
  };
  if (event.sequence != position_) {
    status_ = broken(" has an invalid sequence");
    return;
  }
  if (event.previous_hash != last_hash_) {
    status_ = broken(" does not link to the previous event");
    return;
  }
  if (!hash_input.ok()) {
    status_ = hash_input.error();
    return;
  }
  auto computed = digest_hex(hash_input.value());
  if (!computed.ok()) {
    status_ = computed.error();
    return;
  }
  if (computed.value() != event.hash) {
    status_ = broken(" hash does not match its contents");
    return;
  }
  // Moves on only after every test has passed; the next event must link to this value.
  last_hash_ = event.hash;
}

Status ChainCheck::finish(const std::string& chain_head) const {
  if (!status_.ok()) return status_;
  // With no events, last_hash_ is still kGenesis, so an empty receipt needs that as its head.
  if (chain_head != last_hash_) return Error{ErrorKind::kInvalidInput, "chain head does not match the final event"};
  return {};
}

}  // namespace vt::integrity
