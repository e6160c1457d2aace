#pragma once

#include <string>
#include <string_view>

#include "os/file_write.h"
#include "result.h"

namespace vt::format {

// Writes a file that a user named for output (a page, an attestation). A
// device, a FIFO, a terminal, or anything under /dev/ or /proc/ is written
// through, never replaced, so /dev/null stays a device and /dev/stdout
// reaches standard output. Anything else is replaced atomically through an
// exclusive temporary next to it (a link at the path is replaced, its target
// untouched), so a failed write leaves no partial file; no directory is
// created, and a new file gets `mode` before the umask. Says where the bytes
// went. Message: "could not write <shown path>: <cause>", the bare cause
// kept in Error::cause.
Result<os::WrittenTo> write_output_file(const std::string& path, std::string_view bytes, os::FileMode mode = 0666);

}  // namespace vt::format
