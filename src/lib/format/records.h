#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/json_value.h"

namespace vt::format {

// The records of the receipt document. Members are in declaration order,
// which the stored and single-line forms follow.

enum class ReceiptState { kOpen, kSealed };

struct Subject {
  std::string summary;
  std::string actor;
  std::string authorization;
  std::vector<std::string> scope;
  friend bool operator==(const Subject&, const Subject&) = default;
};

struct Policy {
  uint32_t retention_days = 0;
  bool default_sensitive_keys = false;
  std::vector<std::string> redact_environment;
  friend bool operator==(const Policy&, const Policy&) = default;
};

struct Artifact {
  std::string path;
  std::string sha256;
  uint64_t bytes = 0;
  friend bool operator==(const Artifact&, const Artifact&) = default;
};

struct Event {
  uint64_t sequence = 0;
  std::string timestamp;
  std::string kind;
  std::string tool;
  // An empty list is a different value from an absent one.
  std::optional<std::vector<std::string>> command;
  JsonValue input;
  JsonValue output;
  std::optional<int32_t> exit_code;
  std::vector<Artifact> artifacts;
  std::string previous_hash;
  std::string hash;
  friend bool operator==(const Event&, const Event&) = default;
};

struct Proof {
  std::string algorithm;
  std::string public_key;
  std::string signed_at;
  std::string bundle_sha256;
  std::string signature;
  friend bool operator==(const Proof&, const Proof&) = default;
};

// The receipt with its events held as `Events`: a list of them (Receipt),
// or something that takes them one at a time as they are read
// (StreamedReceipt in receipt_stream.h), so that a receipt of millions of
// events need not be held whole.
template <typename Events>
struct BasicReceipt {
  std::string format;
  std::string receipt_id;
  std::string created_at;
  std::string updated_at;
  ReceiptState state = ReceiptState::kOpen;
  Subject subject;
  Policy policy;
  Events events;
  std::string chain_head;
  std::optional<Proof> proof;
  friend bool operator==(const BasicReceipt&, const BasicReceipt&) = default;
};

using Receipt = BasicReceipt<std::vector<Event>>;

// The signing key file: three texts, stored as pretty JSON with mode 0600.
struct KeyFile {
  std::string algorithm;
  std::string private_key;
  std::string public_key;
};

}  // namespace vt::format
