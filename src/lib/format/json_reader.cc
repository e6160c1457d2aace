#include "format/json_reader.h"

#include <array>

#include "format/json_scanner.h"
#include "format/record_reader.h"

namespace vt::format {
namespace {

constexpr std::array<std::string_view, 4> kSubjectMembers{"summary", "actor", "authorization", "scope"};
constexpr std::array<std::string_view, 3> kPolicyMembers{"retention_days", "default_sensitive_keys",
                                                         "redact_environment"};
constexpr std::array<std::string_view, 3> kArtifactMembers{"path", "sha256", "bytes"};
constexpr std::array<std::string_view, 11> kEventMembers{
    "sequence", "timestamp", "kind", "tool", "command", "input", "output", "exit_code", "artifacts",
    "previous_hash", "hash"};
constexpr std::array<std::string_view, 5> kProofMembers{"algorithm", "public_key", "signed_at", "bundle_sha256",
                                                        "signature"};
constexpr std::array<std::string_view, 10> kReceiptMembers{
    "format", "receipt_id", "created_at", "updated_at", "state", "subject", "policy", "events", "chain_head",
    "proof"};
constexpr std::array<std::string_view, 3> kKeyFileMembers{"algorithm", "private_key", "public_key"};

constexpr uint32_t bit(size_t index) { return uint32_t{1} << index; }

const RecordShape kSubject{"Subject", kSubjectMembers};
const RecordShape kPolicy{"Policy", kPolicyMembers};
const RecordShape kArtifact{"Artifact", kArtifactMembers};
const RecordShape kEvent{"Event", kEventMembers, bit(4) | bit(7)};
const RecordShape kProof{"Proof", kProofMembers};
const RecordShape kReceipt{"Receipt", kReceiptMembers, bit(9)};
const RecordShape kKeyFile{"KeyFile", kKeyFileMembers, 0, RecordShape::Unknown::kSkip};

bool read_subject(JsonScanner& s, Subject* out) {
  return read_record(s, kSubject, [&](size_t index) {
    switch (index) {
      case 0: return read_text(s, &out->summary);
      case 1: return read_text(s, &out->actor);
      case 2: return read_text(s, &out->authorization);
      default: return read_text_list(s, &out->scope);
    }
  });
}

bool read_policy(JsonScanner& s, Policy* out) {
  return read_record(s, kPolicy, [&](size_t index) {
    switch (index) {
      case 0: return read_u32(s, &out->retention_days);
      case 1: return read_boolean(s, &out->default_sensitive_keys);
      default: return read_text_list(s, &out->redact_environment);
    }
  });
}

bool read_artifact(JsonScanner& s, Artifact* out) {
  return read_record(s, kArtifact, [&](size_t index) {
    switch (index) {
      case 0: return read_text(s, &out->path);
      case 1: return read_text(s, &out->sha256);
      default: return read_u64(s, &out->bytes);
    }
  });
}

bool read_event(JsonScanner& s, Event* out) {
  return read_record(s, kEvent, [&](size_t index) {
    switch (index) {
      case 0: return read_u64(s, &out->sequence);
      case 1: return read_text(s, &out->timestamp);
      case 2: return read_text(s, &out->kind);
      case 3: return read_text(s, &out->tool);
      case 4: return read_optional(s, &out->command, read_text_list);
      case 5: return s.read_value(&out->input);
      case 6: return s.read_value(&out->output);
      case 7: return read_optional(s, &out->exit_code, read_i32);
      case 8: return read_record_list(s, &out->artifacts, read_artifact);
      case 9: return read_text(s, &out->previous_hash);
      default: return read_text(s, &out->hash);
    }
  });
}

bool read_proof(JsonScanner& s, Proof* out) {
  return read_record(s, kProof, [&](size_t index) {
    switch (index) {
      case 0: return read_text(s, &out->algorithm);
      case 1: return read_text(s, &out->public_key);
      case 2: return read_text(s, &out->signed_at);
      case 3: return read_text(s, &out->bundle_sha256);
      default: return read_text(s, &out->signature);
    }
  });
}

bool read_receipt(JsonScanner& s, Receipt* out) {
  return read_record(s, kReceipt, [&](size_t index) {
    switch (index) {
      case 0: return read_text(s, &out->format);
      case 1: return read_text(s, &out->receipt_id);
      case 2: return read_text(s, &out->created_at);
      case 3: return read_text(s, &out->updated_at);
      case 4: return read_state(s, &out->state);
      case 5: return read_subject(s, &out->subject);
      case 6: return read_policy(s, &out->policy);
      case 7: return read_record_list(s, &out->events, read_event);
      case 8: return read_text(s, &out->chain_head);
      default: return read_optional(s, &out->proof, read_proof);
    }
  });
}

bool read_key_file(JsonScanner& s, KeyFile* out) {
  return read_record(s, kKeyFile, [&](size_t index) {
    switch (index) {
      case 0: return read_text(s, &out->algorithm);
      case 1: return read_text(s, &out->private_key);
      default: return read_text(s, &out->public_key);
    }
  });
}

// Runs `read` over the whole text: one value, then only white space.
template <typename T, typename F>
Result<T> parse_whole(std::string_view text, F&& read, int max_depth = JsonScanner::kMaxDepth) {
  JsonScanner scanner(text, max_depth);
  Result<T> result{T{}};
  if (!read(scanner, &result.value()) || !scanner.finish()) return scanner.error();
  return result;
}

}  // namespace

static_assert(kMaxNesting == JsonScanner::kMaxDepth);

Result<JsonValue> parse_json_value(std::string_view text, int max_depth) {
  return parse_whole<JsonValue>(
      text, [](JsonScanner& s, JsonValue* out) { return s.read_value(out); }, max_depth);
}

Result<Receipt> parse_receipt(std::string_view text) { return parse_whole<Receipt>(text, read_receipt); }

Result<KeyFile> parse_key_file(std::string_view text) { return parse_whole<KeyFile>(text, read_key_file); }

}  // namespace vt::format
