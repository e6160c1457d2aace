#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace vt::os {

struct ReplaceOptions {
  // Permission bits of the new file, before the umask.
  mode_t mode = 0666;
  // Create missing parent directories (0777 before the umask) first.
  bool create_parents = true;
  // Fail with EEXIST, leaving it alone, when something is already at the
  // path, instead of replacing it.
  bool keep_existing = false;
};

// Replaces `path` with `bytes` through `temporary`, a name in the same
// directory that the caller chose. The temporary is created fresh and
// exclusively without following links, written, synced, renamed onto
// `path` (a link at `path` is replaced, its target untouched), and the
// directory is synced: a crash leaves the old file or the new one, never a
// partial one. Errors carry the bare system text (or "failed to write whole
// buffer"). A failure before the rename removes the temporary; a failed
// rename leaves it in place.
Status replace_file(const std::string& path, const std::string& temporary, std::string_view bytes,
                    const ReplaceOptions& options);

// Creates the missing directories above `path`.
Status create_parent_directories(const std::string& path);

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
