// Argument vectors: the input's NUL bytes separate the arguments after the
// program name. Every outcome is help or version (status 0 on standard
// output), a usage error (status 2 on standard error), or a parsed command
// whose texts are valid UTF-8 and whose numbers lie in their ranges.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli_definition.h"
#include "format/utf8.h"
#include "integrity/base64.h"
#include "integrity/ed25519_point.h"
#include "property.h"

namespace {

using vt::fuzz::require;

// The widest range of the day counts (--retention-days, --older-than).
constexpr int64_t kMaxDays = 3650;

// Command-line texts come from raw bytes, so this holds the parser to letting no malformed UTF-8
// through into a parsed command.
void require_text(const std::string& text) {
  require(vt::format::is_valid_utf8(text), "a parsed text option is valid UTF-8");
}

// Checks each element by itself, so an option that was never repeated, or never given and left as
// an empty list, needs no special case.
void require_texts(const std::vector<std::string>& texts) {
  for (const auto& text : texts) require_text(text);
}

// Visitor over the parsed command, with one overload per argument struct. There is no catch-all
// overload, so a new kind of command does not compile here until someone decides what to check for
// it. An empty body means that nothing is checked for that command.
struct CheckCommand {
  void operator()(const vt::cli::DemoArgs&) const {}
  void operator()(const vt::cli::NewArgs& a) const {
    require_text(a.actor);
    require_text(a.authorization);
    require_text(a.summary);
    require_texts(a.scope);
    require_texts(a.redact_env);
    require(a.retention_days >= 1 && a.retention_days <= kMaxDays, "retention days lie in their range");
  }
  void operator()(const vt::cli::RecordArgs& a) const {
    require_text(a.kind);
    require_text(a.tool);
    require_text(a.input_json);
    require_text(a.output_json);
    require_texts(a.redact);
  }
  void operator()(const vt::cli::RunArgs& a) const {
    require_text(a.tool);
    require_texts(a.redact);
    require_texts(a.command);
  }
  void operator()(const vt::cli::SealArgs&) const {}
  void operator()(const vt::cli::VerifyArgs& a) const {
    for (const auto& key : a.expect_key) {
      auto bytes = vt::integrity::base64_decode(key);
      // The order matters: the value is read only once decoding succeeded, and the point check
      // sees only 32-byte keys.
      require(bytes.ok() && bytes.value().size() == 32 && vt::integrity::is_valid_ed25519_public_key(bytes.value()),
              "an expected key is a valid public key");
    }
  }
  void operator()(const vt::cli::PruneArgs& a) const {
    require(a.older_than >= 1 && a.older_than <= kMaxDays, "older-than lies in its range");
  }
  void operator()(const vt::cli::KeygenArgs&) const {}
  void operator()(const vt::cli::RenderArgs&) const {}
  void operator()(const vt::cli::ShowArgs&) const {}
  void operator()(const vt::cli::AttestArgs& a) const {
    require(a.attestation.any(), "attest has somewhere to write");
  }
};

}  // namespace

// Splits the input into arguments, parses them, then checks either the early exit or the parsed
// command.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> argv{"vouchtrail"};
  // Without this test, empty input would add one empty argument instead of leaving the program
  // name alone.
  if (!bytes.empty()) {
    size_t start = 0;
    for (size_t nul = bytes.find('\0'); nul != std::string_view::npos; nul = bytes.find('\0', start)) {
      argv.emplace_back(bytes.substr(start, nul - start));
      start = nul + 1;
    }
    // What follows the last NUL is an argument even when empty: "a", NUL, NUL, "b" gives "a", ""
    // and "b", and a trailing NUL adds a final "".
    argv.emplace_back(bytes.substr(start));
  }

  // The outcome holds either an exit or a command. Exits return early below, so the std::get
  // before the visit finds a command.
  const auto outcome = vt::cli::parse_command_line(argv);
  if (const auto* exit = std::get_if<vt::cli::ParseExit>(&outcome)) {
    // The emptiness test comes first because back() on an empty string is undefined.
    require(!exit->text.empty() && exit->text.back() == '\n', "what parsing prints is whole lines");
    if (exit->status == 0) {
      require(exit->stream == vt::cli::OutputStream::kStdout, "help and version go to standard output");
    } else {
      require(exit->status == 2, "a usage error ends with status 2", std::to_string(exit->status));
      require(exit->stream == vt::cli::OutputStream::kStderr, "a usage error goes to standard error");
    }
    return 0;
  }
  std::visit(CheckCommand{}, std::get<vt::cli::Command>(outcome));
  return 0;
}
