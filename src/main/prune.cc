// The prune command: find receipt files under a directory and list or delete
// those created before the cutoff, with their key files.

#include "prune.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/receipt_file.h"
#include "format/rfc3339.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "os/clock.h"
#include "os/directory.h"
#include "os/file_lock.h"
#include "os/file_read.h"
#include "os/file_write.h"

namespace vt::cli {
namespace {

constexpr std::string_view kReceiptSuffix = ".receipt.json";

// Candidate paths start with the directory text exactly as the user gave it.
std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool is_receipt_file_name(std::string_view name) {
  return format::is_valid_utf8(name) && name.size() >= kReceiptSuffix.size() &&
         name.substr(name.size() - kReceiptSuffix.size()) == kReceiptSuffix;
}

// Depth first, in the order the file system lists entries, links followed.
// Each directory is entered once, however many links lead to it: a link
// cycle ends, and a receipt is listed once. `visited` holds the directories
// entered so far.
Status find_receipt_files(const std::string& directory, std::set<os::FileId>& visited,
                          std::vector<std::string>& candidates) {
  auto listing = os::Directory::open(directory);
  if (!listing.ok()) {
    return with_context("could not read " + format::shown_path(directory), std::move(listing).error());
  }
  for (;;) {
    auto entry = listing.value().next();
    if (!entry.ok()) return std::move(entry).error();
    if (!entry.value()) return {};
    const std::string& name = *entry.value();
    std::string path = join(directory, name);
    if (const std::optional<os::FileId> id = os::directory_id(path)) {
      if (visited.insert(*id).second) VT_RETURN_IF_ERROR(find_receipt_files(path, visited, candidates));
    } else if (is_receipt_file_name(name)) {
      candidates.push_back(std::move(path));
    }
  }
}

// Created strictly before the cutoff, which is read afresh for each receipt.
bool is_expired(os::UtcTime created_at, int64_t older_than_days, const os::Clock& clock) {
  return created_at < clock.now() - std::chrono::seconds(older_than_days * 86400);
}

// Under the receipt's lock, the one its writers take: a writer that was
// replacing the receipt finishes first and its version goes, and one that
// comes after finds the receipt gone. So a receipt and its key are both
// there or both gone, never a receipt without its key.
Status delete_receipt(const std::string& path) {
  const std::string shown = format::shown_path(path);
  auto lock = os::lock_file(path);
  if (!lock.ok()) return with_context("could not delete " + shown, std::move(lock).error());
  Status deleted = os::remove_file(path);
  if (!deleted.ok()) return with_context("could not delete " + shown, std::move(deleted).error());
  const std::string key = format::default_key_path(path);
  if (os::path_exists(key)) {
    Status key_deleted = os::remove_file(key);
    if (!key_deleted.ok()) {
      return with_context("could not delete " + format::shown_path(key), std::move(key_deleted).error());
    }
  }
  return {};
}

}  // namespace

CommandOutcome run_prune(const PruneArgs& args, std::ostream& out, std::ostream& err) {
  if (!args.dry_run && !args.confirm) {
    return Error{ErrorKind::kInvalidInput, "refusing to delete without --confirm; use --dry-run to inspect matches"};
  }
  std::vector<std::string> candidates;
  std::set<os::FileId> visited;
  if (const std::optional<os::FileId> id = os::directory_id(args.dir)) visited.insert(*id);
  VT_RETURN_IF_ERROR(find_receipt_files(args.dir, visited, candidates));

  const os::Clock& clock = os::system_clock();
  uint64_t matched = 0;
  for (const std::string& path : candidates) {
    const std::string shown = format::terminal_safe(format::shown_path(path));
    auto receipt = format::load_receipt(path);
    if (!receipt.ok()) {
      err << ("skip " + shown + ": " + format::terminal_safe(receipt.error().message) + "\n");
      continue;
    }
    auto created_at = format::parse_rfc3339(receipt.value().created_at);
    if (!created_at.ok()) return with_context("invalid created_at", std::move(created_at).error());
    if (!is_expired(created_at.value(), args.older_than, clock)) continue;

    ++matched;
    if (args.dry_run) {
      out << ("would delete " + shown + "\n");
      continue;
    }
    VT_RETURN_IF_ERROR(delete_receipt(path));
    out << ("deleted " + shown + "\n");
  }
  out << (std::to_string(matched) + " expired receipt(s) matched\n");
  return 0;
}

}  // namespace vt::cli
