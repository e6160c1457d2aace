#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace vt::os {

// Replaces `path` with `bytes` through `temporary`, a name in the same
// directory that the caller chose. Missing parent directories are created
// (0777 before the umask). The temporary is created fresh and exclusively
// with `mode` (before the umask), written, synced, renamed onto `path`, and
// the directory is synced: a crash leaves the old file or the new one, never
// a partial one. Errors carry the bare system text (or "failed to write
// whole buffer"); a failed rename leaves the temporary in place.
Status replace_file(const std::string& path, const std::string& temporary,
                    std::string_view bytes, mode_t mode);

// Creates or truncates `path` and writes all of `bytes`; no directories are
// created and nothing is atomic.
Status write_plain(const std::string& path, std::string_view bytes);

// Sets the permission bits exactly (an interrupted call is retried).
Status set_permissions(const std::string& path, mode_t mode);

// One directory level (0777 before the umask); one that exists is an error.
Status create_directory(const std::string& path);

// Removes one file. A directory is never removed: it fails with EISDIR.
Status remove_file(const std::string& path);

}  // namespace vt::os
