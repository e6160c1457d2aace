#pragma once

#include <string>

#include "format/json_value.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// The three encodings of records and values. Pretty and single-line JSON
// write record members in declaration order and leave absent optional
// members out; they cannot fail. Compact JSON is the canonical form (RFC
// 8785) that digests and signatures are computed over; it fails only with
// "invalid float value" (kInvalidInput) for a non-finite number, which no
// record or value read by this program holds.

Result<std::string> encode_compact(const JsonValue& value);
std::string encode_pretty(const JsonValue& value);
std::string encode_single_line(const JsonValue& value);

std::string encode_pretty(const Receipt& receipt);
std::string encode_single_line(const Receipt& receipt);
// One event as the single-line JSON of its receipt holds it, written into
// `out` (its content replaced, its memory used again).
void encode_single_line(const Event& event, std::string& out);
std::string encode_pretty(const KeyFile& key);

// The canonical bytes an event's hash is computed over: every member but
// `hash`, with an absent `command` or `exit_code` written as null.
Result<std::string> encode_event_hash_input(const Event& event);

// The hash input with the offset where the event's own `hash` member goes
// in its canonical form: that form (the event as the bundle holds it) is
// the hash input with `,"hash":<the hash>` put there, when the event has a
// command and an exit code (otherwise the two differ in more than that).
struct EventHashInput {
  std::string bytes;
  size_t hash_at = 0;
};
Result<EventHashInput> encode_event_hash_input_with_place(const Event& event);

// The canonical bytes that are signed: the receipt without `proof`, its
// events as stored (absent optional members left out).
Result<std::string> encode_bundle(const Receipt& receipt);

}  // namespace vt::format
