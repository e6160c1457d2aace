#include "format/record_json.h"

#include <utility>
#include <variant>

namespace vt::format {
namespace {

void emit_strings(JsonWriter& w, const std::vector<std::string>& texts) {
  w.begin_array();
  for (const auto& text : texts) w.string(text);
  w.end_array();
}

void emit_number(JsonWriter& w, const JsonNumber& n) {
  switch (n.kind()) {
    case JsonNumber::Kind::kUnsigned: return w.unsigned_integer(n.as_unsigned());
    case JsonNumber::Kind::kNegative: return w.signed_integer(n.as_negative());
    case JsonNumber::Kind::kDouble: break;
  }
  w.floating(n.as_double());
}

void emit_artifacts(JsonWriter& w, const std::vector<Artifact>& artifacts) {
  w.begin_array();
  for (const auto& artifact : artifacts) emit_artifact(w, artifact);
  w.end_array();
}

// The optional members differ between the stored event and the hash input:
// the first leaves them out, the second writes null.
enum class Absent { kLeaveOut, kWriteNull };

void emit_command(JsonWriter& w, const Event& event, Absent absent) {
  if (event.command) {
    w.key("command");
    emit_strings(w, *event.command);
  } else if (absent == Absent::kWriteNull) {
    w.key("command");
    w.null();
  }
}

void emit_exit_code(JsonWriter& w, const Event& event, Absent absent) {
  if (event.exit_code) {
    w.key("exit_code");
    w.signed_integer(*event.exit_code);
  } else if (absent == Absent::kWriteNull) {
    w.key("exit_code");
    w.null();
  }
}

// Every member of an event but `hash`, in declaration order.
void emit_event_members(JsonWriter& w, const Event& event, Absent absent) {
  w.key("sequence");
  w.unsigned_integer(event.sequence);
  w.key("timestamp");
  w.string(event.timestamp);
  w.key("kind");
  w.string(event.kind);
  w.key("tool");
  w.string(event.tool);
  emit_command(w, event, absent);
  w.key("input");
  emit_value(w, event.input);
  w.key("output");
  emit_value(w, event.output);
  emit_exit_code(w, event, absent);
  w.key("artifacts");
  emit_artifacts(w, event.artifacts);
  w.key("previous_hash");
  w.string(event.previous_hash);
}

void emit_subject(JsonWriter& w, const Subject& subject) {
  w.begin_object();
  w.key("summary");
  w.string(subject.summary);
  w.key("actor");
  w.string(subject.actor);
  w.key("authorization");
  w.string(subject.authorization);
  w.key("scope");
  emit_strings(w, subject.scope);
  w.end_object();
}

void emit_policy(JsonWriter& w, const Policy& policy) {
  w.begin_object();
  w.key("retention_days");
  w.unsigned_integer(policy.retention_days);
  w.key("default_sensitive_keys");
  w.boolean(policy.default_sensitive_keys);
  w.key("redact_environment");
  emit_strings(w, policy.redact_environment);
  w.end_object();
}

void emit_proof(JsonWriter& w, const Proof& proof) {
  w.begin_object();
  w.key("algorithm");
  w.string(proof.algorithm);
  w.key("public_key");
  w.string(proof.public_key);
  w.key("signed_at");
  w.string(proof.signed_at);
  w.key("bundle_sha256");
  w.string(proof.bundle_sha256);
  w.key("signature");
  w.string(proof.signature);
  w.end_object();
}

// The declaration-order encodings cannot fail.
template <typename Emit>
std::string encode_infallibly(Encoding encoding, Emit&& emit) {
  return encode_with(encoding, std::forward<Emit>(emit)).value();
}

}  // namespace

std::string_view receipt_state_name(ReceiptState state) {
  return state == ReceiptState::kSealed ? "sealed" : "open";
}

void emit_value(JsonWriter& w, const JsonValue& value) {
  struct Visitor {
    JsonWriter& w;
    void operator()(std::nullptr_t) { w.null(); }
    void operator()(bool b) { w.boolean(b); }
    void operator()(const JsonNumber& n) { emit_number(w, n); }
    void operator()(const std::string& s) { w.string(s); }
    void operator()(const JsonArray& array) {
      w.begin_array();
      for (const auto& element : array) emit_value(w, element);
      w.end_array();
    }
    void operator()(const JsonObject& object) {
      w.begin_object();
      for (const auto& [name, member] : object) {
        w.key(name);
        emit_value(w, member);
      }
      w.end_object();
    }
  };
  std::visit(Visitor{w}, value.storage());
}

void emit_artifact(JsonWriter& w, const Artifact& artifact) {
  w.begin_object();
  w.key("path");
  w.string(artifact.path);
  w.key("sha256");
  w.string(artifact.sha256);
  w.key("bytes");
  w.unsigned_integer(artifact.bytes);
  w.end_object();
}

void emit_event(JsonWriter& w, const Event& event) {
  w.begin_object();
  emit_event_members(w, event, Absent::kLeaveOut);
  w.key("hash");
  w.string(event.hash);
  w.end_object();
}

void emit_event_hash_input(JsonWriter& w, const Event& event) {
  w.begin_object();
  emit_event_members(w, event, Absent::kWriteNull);
  w.end_object();
}

void emit_receipt(JsonWriter& w, const Receipt& receipt, ProofMember proof) {
  w.begin_object();
  w.key("format");
  w.string(receipt.format);
  w.key("receipt_id");
  w.string(receipt.receipt_id);
  w.key("created_at");
  w.string(receipt.created_at);
  w.key("updated_at");
  w.string(receipt.updated_at);
  w.key("state");
  w.string(receipt_state_name(receipt.state));
  w.key("subject");
  emit_subject(w, receipt.subject);
  w.key("policy");
  emit_policy(w, receipt.policy);
  w.key("events");
  w.begin_array();
  for (const auto& event : receipt.events) emit_event(w, event);
  w.end_array();
  w.key("chain_head");
  w.string(receipt.chain_head);
  if (proof == ProofMember::kInclude && receipt.proof) {
    w.key("proof");
    emit_proof(w, *receipt.proof);
  }
  w.end_object();
}

void emit_key_file(JsonWriter& w, const KeyFile& key) {
  w.begin_object();
  w.key("algorithm");
  w.string(key.algorithm);
  w.key("private_key");
  w.string(key.private_key);
  w.key("public_key");
  w.string(key.public_key);
  w.end_object();
}

Result<std::string> encode_compact(const JsonValue& value) {
  return encode_with(Encoding::kCompact, [&](JsonWriter& w) { emit_value(w, value); });
}

std::string encode_pretty(const JsonValue& value) {
  return encode_infallibly(Encoding::kPretty, [&](JsonWriter& w) { emit_value(w, value); });
}

std::string encode_single_line(const JsonValue& value) {
  return encode_infallibly(Encoding::kSingleLine, [&](JsonWriter& w) { emit_value(w, value); });
}

std::string encode_pretty(const Receipt& receipt) {
  return encode_infallibly(Encoding::kPretty,
                           [&](JsonWriter& w) { emit_receipt(w, receipt, ProofMember::kInclude); });
}

std::string encode_single_line(const Receipt& receipt) {
  return encode_infallibly(Encoding::kSingleLine,
                           [&](JsonWriter& w) { emit_receipt(w, receipt, ProofMember::kInclude); });
}

std::string encode_pretty(const KeyFile& key) {
  return encode_infallibly(Encoding::kPretty, [&](JsonWriter& w) { emit_key_file(w, key); });
}

}  // namespace vt::format
