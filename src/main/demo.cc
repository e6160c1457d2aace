// The demo command: a complete sealed sample receipt, its key and its page in
// a fresh temporary directory, without starting any process.

#include "demo.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/file_write.h"
#include "format/receipt_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "integrity/digest.h"
#include "integrity/keys.h"
#include "integrity/lifecycle.h"
#include "integrity/verify.h"
#include "os/clock.h"
#include "os/environment.h"
#include "os/file_write.h"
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

// The clock holds nanoseconds since the epoch in a signed 64-bit count, so
// every reading fits the directory name.
std::string demo_directory(const os::Environment& environment, const os::Clock& clock) {
  // Set but empty still counts as set.
  const std::string base = environment.get("TMPDIR").value_or("/tmp");
  return join(base, "vouchtrail-demo-" + std::to_string(os::process_id()) + "-" +
                        std::to_string(clock.now().time_since_epoch().count()));
}

Result<format::Receipt> sample_receipt(const os::Clock& clock) {
  format::Subject subject{"Publish documentation", "docs-release@build.example.com",
                          "change-482 approved by operations", {"repo:docs/**"}};
  format::Policy policy{30, true, {}};
  return integrity::create_receipt(std::move(subject), std::move(policy), clock);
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

// Writes the open receipt with its two events and the key beside it.
Status write_open_receipt(const std::string& receipt_path, const std::string& key_path,
                          const std::string& artifact_path, const os::Clock& clock) {
  auto receipt = sample_receipt(clock);
  if (!receipt.ok()) return std::move(receipt).error();
  auto key = integrity::generate_key_file();
  if (!key.ok()) return std::move(key).error();
  Status key_written = integrity::write_key_file(key_path, key.value());
  // Sealing uses the key as read back from its file, so this copy is done.
  integrity::wipe_private_key(key.value());
  VT_RETURN_IF_ERROR(std::move(key_written));
  const os::Environment& environment = os::process_environment();
  VT_RETURN_IF_ERROR(integrity::append_event(receipt.value(), policy_decision(), clock, environment));
  auto artifact = integrity::hash_artifact(artifact_path);
  if (!artifact.ok()) return std::move(artifact).error();
  VT_RETURN_IF_ERROR(
      integrity::append_event(receipt.value(), build_step(std::move(artifact).value()), clock, environment));
  return format::write_receipt(receipt_path, receipt.value());
}

// Seals the stored receipt with the key as read back from its file, as a
// later seal would. Unlike seal, the demo reports the bare cause of a key
// that cannot be read or parsed.
Result<format::Receipt> seal_stored_receipt(const std::string& receipt_path, const std::string& key_path,
                                            const os::Clock& clock) {
  return format::update_receipt(receipt_path, [&](format::Receipt& receipt) -> Status {
    auto key = integrity::read_key_file(key_path);
    if (!key.ok()) return Error{key.error().kind, key.error().cause};
    Status sealed = integrity::seal_receipt(receipt, key.value(), clock);
    integrity::wipe_private_key(key.value());
    return sealed;
  });
}

}  // namespace

CommandOutcome run_demo(std::ostream& out) {
  const os::Clock& clock = os::system_clock();
  const std::string directory = demo_directory(os::process_environment(), clock);
  Status created = os::create_directory(directory);
  if (!created.ok()) return with_context("could not create demo directory", std::move(created).error());

  const std::string artifact_path = join(directory, "release-notes.txt");
  Status artifact_written = os::write_plain(artifact_path, kArtifactText);
  if (!artifact_written.ok()) return with_context("could not write demo artifact", std::move(artifact_written).error());

  const std::string receipt_path = join(directory, "docs-deployment.receipt.json");
  const std::string key_path = format::default_key_path(receipt_path);
  const std::string html_path = join(directory, "docs-deployment.receipt.html");
  VT_RETURN_IF_ERROR(write_open_receipt(receipt_path, key_path, artifact_path, clock));
  auto sealed = seal_stored_receipt(receipt_path, key_path, clock);
  if (!sealed.ok()) return std::move(sealed).error();
  const format::Receipt& receipt = sealed.value();
  const std::string page = render::render_page(receipt);
  // The directory is new and ours: the page is simply replaced into it.
  Status page_written = format::write_atomic(html_path, page, {.create_parents = false});
  if (!page_written.ok()) return std::move(page_written).error();

  // TMPDIR chooses the directory, so its name is shown, never obeyed.
  std::string shown_receipt = format::terminal_safe(format::shown_path(receipt_path));
  out << ("Demo receipt created in " + format::terminal_safe(format::shown_path(directory)) + "\n");
  out << ("JSON: " + shown_receipt + "\n");
  out << ("HTML: " + format::terminal_safe(format::shown_path(html_path)) + "\n");
  out << ("Verify: vouchtrail verify " + shown_receipt + " --json\n");
  return 0;
}

}  // namespace vt::cli
