/*
 * Prints the broken property to stderr, with any detail indented below it, then aborts, so control
 * never reaches the caller.
 */
#include "property.h"

#include <cstdio>
#include <cstdlib>

namespace vt::fuzz {

void property_broken(std::string_view property, std::string_view detail) {
  std::fprintf(stderr, "property broken: %.*s\n", static_cast<int>(property.size()), property.data());
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

}  // namespace vt::fuzz
