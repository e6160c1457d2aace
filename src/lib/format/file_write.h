#pragma once

#include <string>
#include <string_view>

#include "os/file_write.h"
#include "result.h"

namespace vt::format {

// The temporary name a replaced file is written through, in the target's
// directory: ".tmp" appended to the name (r.json -> r.json.tmp); a name
// without an extension (receipt, .hidden, ..) gets ".file.tmp"; an extension
// that is not valid UTF-8 is replaced by "file.tmp".
std::string temporary_path(const std::string& path);

// Replaces `path` atomically through temporary_path(path) (by default
// creating missing parents, a new file getting 0666 before the umask).
// Errors carry the bare cause: the caller names the file in its own words.
Status write_atomic(const std::string& path, std::string_view bytes, const os::ReplaceOptions& options = {});

// Creates `path` with `bytes` through temporary_path(path), creating missing
// parents, and never replaces anything: when something is at the path, or
// appears there meanwhile, it fails with "<shown> already exists; refusing
// to overwrite" (kExists). Creators of files in one directory take turns
// under a lock on it, so that they never share a temporary. Other errors
// carry the bare cause. `mode` as in os::ReplaceOptions.
Status create_new_file(const std::string& path, std::string_view bytes, os::FileMode mode = 0666);

// "<shown> already exists; refusing to overwrite" when the path exists
// (links followed); any failure to read its metadata counts as absence.
Status refuse_existing(const std::string& path);

}  // namespace vt::format
