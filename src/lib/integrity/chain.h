#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// check_chain for events that come one at a time: add() each in order,
// then finish() with the receipt's chain head gives check_chain's result.
// Events after the first break are not looked at.
class ChainCheck {
 public:
  void add(const format::Event& event);
  // The same with the event's hash input already encoded (or its failure).
  void add(const format::Event& event, const Result<std::string_view>& hash_input);
  // Whether no break has been found so far.
  bool intact() const { return status_.ok(); }
  Status finish(const std::string& chain_head) const;

 private:
  uint64_t position_ = 0;
  std::string last_hash_ = kGenesis;
  Status status_;
};

}  // namespace vt::integrity
