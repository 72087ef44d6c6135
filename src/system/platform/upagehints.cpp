/*
 * Large blocks are marked for huge pages with madvise, either on request or right after their
 * allocation.
 */
#include "upagehints.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace pelvaro {

namespace Platform {

void PreferHugePages(void *start, std::size_t bytes)
{
    if (!start || bytes < kHugePageHintBytes)
        return;
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // The start is rounded up and the end down, so neighbouring memory is never marked: a block
    // from 3 to 8 MiB is marked from 4 to 8.
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kHuge - 1);
    // A kernel without transparent huge pages answers EINVAL: nothing changes.
    if (to > from)
        (void)madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void *AllocateAlignedPreferHuge(std::size_t bytes, std::size_t alignment)
{
    // posix_memalign accepts only powers of two from the pointer size up; 24, for instance, falls
    // back to the default.
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0)
        alignment = alignof(std::max_align_t);
    void *memory = nullptr;
    if (posix_memalign(&memory, alignment, bytes == 0 ? 1 : bytes) != 0)
        return nullptr;
    PreferHugePages(memory, bytes);
    return memory;
}

} // namespace Platform

} // namespace pelvaro
