#pragma once

#include <cstddef>

namespace vt::os {

// Asks the kernel to back the whole 2 MiB blocks within [data, data + size)
// with huge pages when they are first written: a buffer of hundreds of
// megabytes then costs hundreds of page faults rather than a hundred
// thousand. Only a hint; nothing changes when it is not taken.
void prefer_huge_pages(void* data, size_t size);

}  // namespace vt::os
