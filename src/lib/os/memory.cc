/*
 * Narrows a buffer to the whole blocks inside it and passes only those to madvise.
 */
#include "os/memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace vt::os {

void prefer_huge_pages(void* data, size_t size) {
  constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<uintptr_t>(data);
  // With 3 MiB at address 1 MiB, this yields 2 to 4 MiB.
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const uintptr_t last = (begin + size) & ~(kHugePage - 1);
  if (last <= first) return;
  ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace vt::os
