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

struct SealArgs {
  std::string receipt;
  std::optional<std::string> key;
  std::optional<std::string> html;
};

struct VerifyArgs {
  std::string path;
  bool json = false;
  // Base64 public keys the verifier trusts; empty trusts the receipt's own.
  std::vector<std::string> expect_key;
};

struct PruneArgs {
  std::string dir;
  int64_t older_than = 0;
  bool dry_run = false;
  bool confirm = false;
};

struct DemoArgs {};

struct KeygenArgs {
  std::string out;
};

struct RenderArgs {
  std::string receipt;
  std::string html;
};

using Command =
    std::variant<DemoArgs, NewArgs, RecordArgs, RunArgs, SealArgs, VerifyArgs, PruneArgs, KeygenArgs, RenderArgs>;

}  // namespace vt::cli
