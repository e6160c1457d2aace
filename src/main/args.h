#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vt::cli {

// Paths are raw bytes as the system delivered them; texts are valid UTF-8.

struct NewArgs {
  std::string out;
  std::string actor;
  std::string authorization;
  std::string summary;
  std::vector<std::string> scope;
  uint32_t retention_days = 30;
  std::vector<std::string> redact_env;
  std::optional<std::string> key;
};

struct RecordArgs {
  std::string receipt;
  std::string kind = "tool";
  std::string tool;
  std::string input_json = "null";
  std::string output_json = "null";
  std::optional<int32_t> exit_code;
  std::vector<std::string> artifact;
  std::vector<std::string> redact;
};

struct RunArgs {
  std::string receipt;
  std::string tool = "process";
  std::vector<std::string> artifact;
  std::vector<std::string> redact;
  std::vector<std::string> command;
};

// Where the attestation of a sealed receipt goes: a DSSE envelope of its
// in-toto statement, a Sigstore bundle of that envelope, or both.
struct AttestationOutputs {
  std::optional<std::string> intoto;
  std::optional<std::string> sigstore_bundle;
  // An RFC 3161 authority to timestamp the bundle's signature (only with
  // sigstore_bundle), and the seconds its answer may take.
  std::optional<std::string> timestamp_url{};
  int64_t timestamp_timeout = 30;
  bool any() const { return intoto || sigstore_bundle; }
};

struct SealArgs {
  std::string receipt;
  std::optional<std::string> key;
  std::optional<std::string> html;
  AttestationOutputs attestation{};
};

struct VerifyArgs {
  // The file a single check is about: the first of `paths`, or the one a
  // check of several files is at.
  std::string path;
  // Every file named, in order; one or more.
  std::vector<std::string> paths;
  bool json = false;
  // Base64 public keys the verifier trusts; empty trusts the receipt's own.
  std::vector<std::string> expect_key;
  // PEM files of the timestamp authorities' roots the verifier trusts;
  // when any is given, a trusted timestamp is required.
  std::vector<std::string> tsa_cert{};
};

struct PruneArgs {
  std::string dir;
  int64_t older_than = 0;
  bool dry_run = false;
  bool confirm = false;
};

// An inclusive range of event sequence numbers; an end left out is open.
struct EventRange {
  std::optional<uint64_t> first;
  std::optional<uint64_t> last;
  bool contains(uint64_t sequence) const {
    return (!first || sequence >= *first) && (!last || sequence <= *last);
  }
};

struct ShowArgs {
  std::string path;
  EventRange events;
};

struct DemoArgs {};

struct KeygenArgs {
  std::string out;
};

struct RenderArgs {
  std::string receipt;
  std::string html;
};

struct AttestArgs {
  std::string receipt;
  std::optional<std::string> key;
  AttestationOutputs attestation;  // at least one
};

using Command = std::variant<DemoArgs, NewArgs, RecordArgs, RunArgs, SealArgs, VerifyArgs, PruneArgs, KeygenArgs,
                             RenderArgs, ShowArgs, AttestArgs>;

}  // namespace vt::cli
