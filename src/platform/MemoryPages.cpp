#include "platform/MemoryPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kestrune {

namespace {

constexpr std::size_t kWorthIt = std::size_t(1) << 20;  // below this a few faults cost less than the calls

}  // namespace

void prepareToFill(void* data, std::size_t size) {
    if (!data || size < kWorthIt) return;
    // madvise takes whole pages: the pages inside the buffer (its edges fault as usual).
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t begin = (start + page - 1) & ~(page - 1);
    const std::uintptr_t end = (start + size) & ~(page - 1);
    if (end <= begin) return;
    void* const pages = reinterpret_cast<void*>(begin);
    madvise(pages, end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(pages, end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace kestrune
