#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_write.h"
#include "result.h"

namespace vt::cli {

// The files a command writes where the user asked (a page, an attestation)
// and the result lines that go with them. A file may be standard output
// itself (/dev/stdout, a pipe named by /dev/fd/1): standard output then
// carries exactly that file, and every result line of the command goes to
// standard error instead. So the lines are held until print, which knows
// where they belong.
class OutputFiles {
 public:
  // Writes `bytes` to `path` as format::write_output_file does and notes
  // the line "Wrote " + `what` + " " + the shown path.
  Status write(const std::string& path, std::string_view bytes, std::string_view what, os::FileMode mode = 0666);

  // Notes a result line (ending with "\n") to print after those so far.
  void note(std::string line);

  // Prints the noted lines in order: on `err` when a file went to standard
  // output, else on `out`.
  void print(std::ostream& out, std::ostream& err) const;

 private:
  std::vector<std::string> lines_;
  bool standard_output_taken_ = false;
};

}  // namespace vt::cli
