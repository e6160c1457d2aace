#include "verify_many.h"

#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include "format/json_escape.h"
#include "format/terminal_text.h"
#include "format/utf8.h"
#include "integrity/verify.h"
#include "os/parallel.h"
#include "seal_verify.h"

namespace vt::cli {
namespace {

// What one file's check comes to, already in the form it is printed in, so
// that only text waits for its turn, never a receipt.
struct FileOutcome {
  enum class Kind { kValid, kInvalid, kUnreadable } kind = Kind::kUnreadable;
  std::string lines;
};

std::string json_line(const std::string& path, const Result<integrity::VerificationReport>& verified) {
  std::string line = "{\"file\":";
  format::append_escaped(line, format::shown_path(path));
  if (!verified.ok()) {
    line += ",\"error\":";
    format::append_escaped(line, verified.error().message);
    return line + "}\n";
  }
  // The single-file report's own members follow, as they are.
  const std::string report = integrity::report_json(verified.value());
  return line + "," + report.substr(1) + "\n";
}

std::string text_lines(const std::string& path, const Result<integrity::VerificationReport>& verified) {
  std::string lines = format::terminal_safe(format::shown_path(path)) + "\n";
  if (!verified.ok()) return lines + "ERROR  " + format::terminal_safe(verified.error().message) + "\n";
  std::ostringstream report;
  print_text_report(verified.value(), report, false);
  return lines + report.str();
}

FileOutcome check_file(const VerifyArgs& args, const integrity::TimestampRoots& roots, const std::string& path) {
  Result<integrity::VerificationReport> verified = verify_file(path, args.expect_key, roots);
  FileOutcome outcome;
  if (verified.ok()) outcome.kind = verified.value().valid ? FileOutcome::Kind::kValid : FileOutcome::Kind::kInvalid;
  outcome.lines = args.json ? json_line(path, verified) : text_lines(path, verified);
  return outcome;
}

}  // namespace

CommandOutcome verify_many(const VerifyArgs& args, const integrity::TimestampRoots& roots, std::ostream& out) {
  size_t counts[3] = {0, 0, 0};
  const size_t workers = os::processor_count();
  // A few files per core in flight: enough to keep every core busy while
  // the next result in order is still being worked out.
  os::for_each_in_order<FileOutcome>(
      args.paths.size(), workers, 4 * workers, [&](size_t index) { return check_file(args, roots, args.paths[index]); },
      [&](size_t, FileOutcome& outcome) {
        ++counts[static_cast<size_t>(outcome.kind)];
        out << outcome.lines;
      });
  const size_t valid = counts[0], invalid = counts[1], unreadable = counts[2];
  if (!args.json) {
    if (valid > 0) out << kNotice;
    out << std::to_string(valid) + " valid, " + std::to_string(invalid) + " invalid, " + std::to_string(unreadable) +
               " unreadable\n";
  }
  if (unreadable > 0) return 1;
  return invalid > 0 ? 3 : 0;
}

}  // namespace vt::cli
