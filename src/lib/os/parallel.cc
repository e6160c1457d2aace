#include "os/parallel.h"

namespace vt::os {

size_t processor_count() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

}  // namespace vt::os
