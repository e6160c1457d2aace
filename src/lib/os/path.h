#pragma once

#include <cstddef>
#include <string_view>

namespace vt::os {

// A path cut at its last slash, trailing slashes ignored: "out/r.json" has
// the directory "out" and the name "r.json"; "r.json" has no directory; "/r"
// has the directory "/". The views point into the caller's path.
struct PathParts {
  std::string_view directory;  // empty when the path has no directory part
  std::string_view name;
  size_t name_end;  // where the name ends in the path (before trailing slashes)
};
PathParts split_path(std::string_view path);

}  // namespace vt::os
