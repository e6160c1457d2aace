#pragma once

#include <string>
#include <string_view>

#include "format/json_value.h"
#include "format/json_writer.h"
#include "format/records.h"
#include "result.h"

namespace vt::format {

// "open" or "sealed".
std::string_view receipt_state_name(ReceiptState state);

// Emitters: each writes one value in declaration order, leaving out absent
// optional members (the stored and single-line forms; the compact writer
// sorts on its own). Objects of a JSON value are written in the key order
// they hold.
void emit_value(JsonWriter& w, const JsonValue& value);
void emit_artifact(JsonWriter& w, const Artifact& artifact);
void emit_event(JsonWriter& w, const Event& event);
// The ten members of the event other than `hash`, with `command` and
// `exit_code` written as null when absent.
void emit_event_hash_input(JsonWriter& w, const Event& event);
enum class ProofMember { kInclude, kOmit };
// kOmit gives the bundle record; kInclude writes `proof` only when present.
void emit_receipt(JsonWriter& w, const Receipt& receipt, ProofMember proof);
void emit_key_file(JsonWriter& w, const KeyFile& key);

// Convenience encoders.
Result<std::string> encode_compact(const JsonValue& value);
std::string encode_pretty(const JsonValue& value);
std::string encode_single_line(const JsonValue& value);
std::string encode_pretty(const Receipt& receipt);
std::string encode_single_line(const Receipt& receipt);
std::string encode_pretty(const KeyFile& key);

}  // namespace vt::format
