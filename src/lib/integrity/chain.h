#pragma once

#include <string>

#include "format/records.h"
#include "result.h"

namespace vt::integrity {

// 64 "0" characters: previous_hash of the first event, chain_head of an
// empty receipt.
inline const std::string kGenesis(64, '0');

// Digest of the compact JSON of the event's hash input; the event's own
// `hash` member plays no part.
Result<std::string> event_hash(const format::Event& event);

// The first break in the chain, or success.
Status check_chain(const format::Receipt& receipt);

}  // namespace vt::integrity
