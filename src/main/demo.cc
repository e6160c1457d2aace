#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "commands.h"
#include "format/file_io.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "process.h"
#include "render/html.h"

namespace vt::cli {
namespace {

using format::JsonNumber;
using format::JsonObject;
using format::JsonValue;

constexpr std::string_view kArtifactText = "Documentation deployment completed\n";

// One "/" between the two, none after an empty directory (a relative demo
// directory when TMPDIR is empty) or one that already ends in "/".
std::string join(const std::string& directory, std::string_view name) {
  if (directory.empty() || directory.back() == '/') return directory + std::string(name);
  return directory + "/" + std::string(name);
}

// Nanoseconds since the epoch, or 0 for a clock reading that a signed 64-bit
// count of nanoseconds cannot hold.
int64_t now_in_nanoseconds() {
  using std::chrono::nanoseconds;
  using Duration = std::chrono::system_clock::duration;
  Duration since = std::chrono::system_clock::now().time_since_epoch();
  constexpr Duration kLimit = std::chrono::duration_cast<Duration>(nanoseconds::max());
  if (since > kLimit || since < -kLimit) return 0;
  return std::chrono::duration_cast<nanoseconds>(since).count();
}

std::string demo_directory() {
  // Set but empty still counts as set.
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base = tmpdir != nullptr ? tmpdir : "/tmp";
  return join(base, "vouchtrail-demo-" + std::to_string(current_process_id()) + "-" +
                        std::to_string(now_in_nanoseconds()));
}

// One level only: the base must already exist, and a directory that is
// already there is not ours to fill.
Status create_directory(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::create_directory(path, ec)) return {};
  return Error{ErrorKind::kIo, format::system_error_text(ec ? ec.value() : EEXIST)};
}

Result<format::Receipt> sample_receipt() {
  format::Subject subject{"Publish documentation", "docs-release@build.example.com",
                          "change-482 approved by operations", {"repo:docs/**"}};
  format::Policy policy{30, true, {}};
  return integrity::create_receipt(std::move(subject), std::move(policy));
}

integrity::NewEvent policy_decision() {
  integrity::NewEvent event;
  event.kind = "tool";
  event.tool = "policy-gate";
  event.input = JsonObject{{"change", JsonValue("482")}, {"scope", JsonValue("repo:docs/**")}};
  event.output = JsonObject{{"approved", JsonValue(true)}};
  event.exit_code = 0;
  return event;
}

// A run event of the same shape the run command records, with fixed values
// in place of a real process.
integrity::NewEvent build_step(format::Artifact artifact) {
  auto stream = [](const char* text) {
    return JsonValue(JsonObject{{"text", JsonValue(text)}, {"truncated", JsonValue(false)}});
  };
  integrity::NewEvent event;
  event.kind = "command";
  event.tool = "npm";
  event.command = std::vector<std::string>{"npm", "run", "build"};
  event.input = JsonObject{{"cwd", JsonValue("demo workspace")}};
  event.output = JsonObject{{"stdout", stream("built docs")},
                            {"stderr", stream("")},
                            {"duration_ms", JsonValue(JsonNumber::from_unsigned(184))},
                            {"spawn_error", JsonValue(nullptr)}};
  event.exit_code = 0;
  event.artifacts.push_back(std::move(artifact));
  return event;
}

// Writes the open receipt with its two events and the key beside it, and
// returns the receipt.
Result<format::Receipt> write_open_receipt(const std::string& receipt_path,
                                           const std::string& key_path,
                                           const std::string& artifact_path) {
  auto receipt = sample_receipt();
  if (!receipt.ok()) return receipt.error();
  auto key = integrity::generate_key_file();
  if (!key.ok()) return key.error();
  Status key_written = integrity::write_key_file(key_path, key.value());
  // Sealing uses the key as read back from its file, so this copy is done.
  integrity::wipe_private_key(key.value());
  if (!key_written.ok()) return key_written.error();
  Status appended = integrity::append_event(receipt.value(), policy_decision());
  if (!appended.ok()) return appended.error();
  auto artifact = integrity::hash_artifact(artifact_path);
  if (!artifact.ok()) return artifact.error();
  appended = integrity::append_event(receipt.value(), build_step(std::move(artifact).value()));
  if (!appended.ok()) return appended.error();
  Status written = format::write_receipt(receipt_path, receipt.value());
  if (!written.ok()) return written.error();
  return receipt;
}

// Seals with the key as read back from its file, as a later seal would,
// and writes the sealed receipt and its page.
Status seal_and_render(format::Receipt& receipt, const std::string& receipt_path,
                       const std::string& key_path, const std::string& html_path) {
  // Unlike seal, the demo passes the bare cause of a read or format error.
  integrity::KeyReadResult key = integrity::read_key_file(key_path);
  if (!key.ok()) return Error{ErrorKind::kInvalidInput, key.error.text};
  Status sealed = integrity::seal_receipt(receipt, *key.key);
  integrity::wipe_private_key(*key.key);
  if (!sealed.ok()) return sealed;
  Status written = format::write_receipt(receipt_path, receipt);
  if (!written.ok()) return written;
  auto html = render::render_html(receipt);
  if (!html.ok()) return html.error();
  return format::write_plain(html_path, html.value());
}

}  // namespace

CommandOutcome run_demo(std::ostream& out, std::ostream&) {
  std::string directory = demo_directory();
  Status created = create_directory(directory);
  if (!created.ok()) return fail("could not create demo directory: " + created.error().message);

  std::string artifact_path = join(directory, "release-notes.txt");
  Status artifact_written = format::write_plain(artifact_path, kArtifactText);
  if (!artifact_written.ok()) {
    return fail("could not write demo artifact: " + artifact_written.error().message);
  }

  std::string receipt_path = join(directory, "docs-deployment.receipt.json");
  std::string key_path = default_key_path(receipt_path);
  std::string html_path = join(directory, "docs-deployment.receipt.html");
  auto receipt = write_open_receipt(receipt_path, key_path, artifact_path);
  if (!receipt.ok()) return fail(receipt.error().message);
  Status sealed = seal_and_render(receipt.value(), receipt_path, key_path, html_path);
  if (!sealed.ok()) return fail(sealed.error().message);

  std::string shown_receipt = format::shown_path(receipt_path);
  out << ("Demo receipt created in " + format::shown_path(directory) + "\n");
  out << ("JSON: " + shown_receipt + "\n");
  out << ("HTML: " + format::shown_path(html_path) + "\n");
  out << ("Verify: vouchtrail verify " + shown_receipt + " --json\n");
  return ExitStatus{0};
}

}  // namespace vt::cli
