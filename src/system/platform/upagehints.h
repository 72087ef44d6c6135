#pragma once

// Hints to the kernel about memory the station is about to fill.

#include <cstddef>

namespace pelvaro {

namespace Platform {

// A large block about to be written from end to end (a picture's pixels): ask
// the kernel to back it with huge pages where it allows them on request, so the
// first writes take one fault for each 2 MiB instead of one for each 4 KiB
// page. Only the block's whole 2 MiB stretches are marked; a block under
// kHugePageHintBytes and a kernel that declines are left as they are. The
// memory's contents and how it is freed do not change.
constexpr std::size_t kHugePageHintBytes = std::size_t(4) << 20;
void PreferHugePages(void *start, std::size_t bytes);

// posix_memalign with the hint above for large blocks: freed with free(). Null
// when the memory cannot be had.
void *AllocateAlignedPreferHuge(std::size_t bytes, std::size_t alignment);

} // namespace Platform

} // namespace pelvaro
