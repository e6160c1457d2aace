/*
 * Writes files and holds back their result lines until it is known which stream may carry them.
 */
#include "output_files.h"

#include <ostream>
#include <utility>

#include "format/output_file.h"
#include "format/terminal_text.h"
#include "format/utf8.h"

namespace vt::cli {

Status OutputFiles::write(const std::string& path, std::string_view bytes, std::string_view what, os::FileMode mode) {
  auto written = format::write_output_file(path, bytes, mode);
  if (!written.ok()) return std::move(written).error();
  // Set once and never cleared, so a single such file also diverts lines noted before it.
  if (written.value() == os::WrittenTo::kStandardOutput) standard_output_taken_ = true;
  // Reached only after a successful write; a failed one notes nothing.
  note("Wrote " + std::string(what) + " " + format::terminal_safe(format::shown_path(path)) + "\n");
  return {};
}

void OutputFiles::note(std::string line) { lines_.push_back(std::move(line)); }

void OutputFiles::print(std::ostream& out, std::ostream& err) const {
  std::ostream& lines = standard_output_taken_ ? err : out;
  for (const std::string& line : lines_) lines << line;
}

}  // namespace vt::cli
