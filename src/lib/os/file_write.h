#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "result.h"

namespace vt::os {

// Permission bits of a file, as the system takes them; the layers above
// name them through this so that only this folder sees system headers.
using FileMode = mode_t;

struct ReplaceOptions {
  // Permission bits of the new file, before the umask.
  FileMode mode = 0666;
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
// rename leaves it in place, except under keep_existing: a file that was
// to be created new (a key among them) never leaves a copy behind.
Status replace_file(const std::string& path, const std::string& temporary, std::string_view bytes,
                    const ReplaceOptions& options);

// Removes a symbolic link at `path` whose target cannot be reached (a
// dangling link, a loop): such a path is free for a new file, but a rename
// that must not replace anything would still find the link in the way.
// Anything else at the path is left alone.
void remove_dangling_link(const std::string& path);

// Creates the missing directories above `path`.
Status create_parent_directories(const std::string& path);

// Writes all of `bytes` to `fd`, going on after interrupted and short
// writes. Errors carry the bare system text (or "failed to write whole
// buffer"); a system failure's errno goes to `error_number` when given.
Status write_all(int fd, std::string_view bytes, int* error_number = nullptr);

// Creates or truncates `path` and writes all of `bytes`; no directories are
// created and nothing is atomic.
Status write_plain(const std::string& path, std::string_view bytes);

// Whether an output file a user names is to be written through rather than
// replaced: a path under /dev/ or /proc/ (/dev/stdout, /dev/fd/3,
// /proc/self/fd/1, whatever they lead to), or one that names, links
// followed, something other than a regular file or a directory (a device,
// a FIFO, a socket, a terminal). Replacing such a path would turn a device
// or a link to a stream into a regular file.
bool is_write_through_path(const std::string& path);

// Where write_through's bytes went.
enum class WrittenTo { kFile, kStandardOutput };

// Opens `path` for writing, links followed, without creating or replacing
// it (a regular file is truncated, as a shell's ">" does), and writes all of
// `bytes`. Says whether that file is this process's standard output, whose
// other lines then belong elsewhere. A socket cannot be opened so and fails
// (ENXIO), left in place. Errors carry the bare system text.
Result<WrittenTo> write_through(const std::string& path, std::string_view bytes);

// Sets the permission bits exactly (an interrupted call is retried).
Status set_permissions(const std::string& path, mode_t mode);

// One directory level (0777 before the umask); one that exists is an error.
Status create_directory(const std::string& path);

// Removes one file. A directory is never removed: it fails with EISDIR.
Status remove_file(const std::string& path);

}  // namespace vt::os
