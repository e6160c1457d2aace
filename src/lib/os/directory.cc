/*
 * Walks a directory through a readdir stream whose position is the only state, so each next call
 * picks up where the last stopped.
 */
#include "os/directory.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

#include "os/system_error.h"

namespace vt::os {

void Directory::Closer::operator()(void* dir) const { ::closedir(static_cast<DIR*>(dir)); }

Result<Directory> Directory::open(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return last_system_error();
  return Directory(dir);
}

Result<std::optional<std::string>> Directory::next() {
  for (;;) {
    // readdir signals an error only through errno, so clear it first.
    errno = 0;
    const dirent* entry = ::readdir(static_cast<DIR*>(dir_.get()));
    if (entry == nullptr) {
      if (errno != 0) return last_system_error();
      // With errno still 0 this is the end: a success holding nothing, unlike the error above.
      return std::optional<std::string>();
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // Copied, as a later readdir may overwrite the entry.
    return std::optional<std::string>(entry->d_name);
  }
}

}  // namespace vt::os
