#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "commands.h"
#include "format/file_io.h"
#include "format/load.h"
#include "format/rfc3339.h"
#include "format/utf8.h"

namespace vt::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReceiptSuffix = ".receipt.json";

Error system_error(int error_number) { return Error{ErrorKind::kIo, format::system_error_text(error_number)}; }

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
// A link cycle ends where resolving the path fails (too many levels of
// links): such a path is not a directory, so the walk stops there.
Status find_receipt_files(const std::string& directory, std::vector<std::string>& candidates) {
  std::error_code ec;
  fs::directory_iterator it(directory, ec);
  if (ec) {
    return Error{ErrorKind::kInvalidInput, "could not read " + format::shown_path(directory) + ": " +
                 format::system_error_text(ec.value())};
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return system_error(ec.value());
    std::string name = it->path().filename().native();
    std::string path = join(directory, name);
    std::error_code status_ec;
    if (fs::is_directory(fs::status(path, status_ec))) {
      Status found = find_receipt_files(path, candidates);
      if (!found.ok()) return found;
    } else if (is_receipt_file_name(name)) {
      candidates.push_back(std::move(path));
    }
  }
  // The loop ends on the end iterator, which an increment error also yields.
  if (ec) return system_error(ec.value());
  return {};
}

// Removes one file, never a directory: only receipts and their key files
// are ever deleted.
Status delete_file(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) return system_error(EISDIR);
  if (fs::remove(path, ec)) return {};
  return system_error(ec ? ec.value() : ENOENT);
}

// Created strictly before the cutoff, which is read afresh for each receipt.
bool is_expired(format::UtcTime created_at, int64_t older_than_days) {
  auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now());
  return created_at < now - std::chrono::seconds(older_than_days * 86400);
}

Status delete_receipt(const std::string& path) {
  std::string shown = format::shown_path(path);
  Status deleted = delete_file(path);
  if (!deleted.ok()) return Error{ErrorKind::kInvalidInput, "could not delete " + shown + ": " + deleted.error().message};
  std::string key = default_key_path(path);
  if (format::path_exists(key)) {
    Status key_deleted = delete_file(key);
    if (!key_deleted.ok()) {
      return Error{ErrorKind::kInvalidInput, "could not delete " + key + ": " + key_deleted.error().message};
    }
  }
  return {};
}

}  // namespace

CommandOutcome run_prune(const PruneArgs& args, std::ostream& out, std::ostream& err) {
  if (!args.dry_run && !args.confirm) {
    return fail("refusing to delete without --confirm; use --dry-run to inspect matches");
  }
  std::vector<std::string> candidates;
  Status found = find_receipt_files(args.dir, candidates);
  if (!found.ok()) return fail(found.error().message);

  uint64_t matched = 0;
  for (const std::string& path : candidates) {
    std::string shown = format::shown_path(path);
    auto receipt = format::load_receipt(path);
    if (!receipt.ok()) {
      err << ("skip " + shown + ": " + receipt.error().message + "\n");
      continue;
    }
    auto created_at = format::parse_rfc3339(receipt.value().created_at);
    if (!created_at.ok()) return fail("invalid created_at: " + created_at.error().message);
    if (!is_expired(created_at.value(), args.older_than)) continue;

    ++matched;
    if (args.dry_run) {
      out << ("would delete " + shown + "\n");
      continue;
    }
    Status deleted = delete_receipt(path);
    if (!deleted.ok()) return fail(deleted.error().message);
    out << ("deleted " + shown + "\n");
  }
  out << (std::to_string(matched) + " expired receipt(s) matched\n");
  return ExitStatus{0};
}

}  // namespace vt::cli
