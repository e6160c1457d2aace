/*
 * Trims trailing slashes, then cuts at the last slash left.
 */
#include "os/path.h"

namespace vt::os {

PathParts split_path(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::string_view kept = path.substr(0, end);
  const size_t slash = kept.rfind('/');
  if (slash == std::string_view::npos) return {{}, kept, end};
  // For "/" alone this gives directory "/" and an empty name.
  return {kept.substr(0, slash == 0 ? 1 : slash), kept.substr(slash + 1), end};
}

}  // namespace vt::os
