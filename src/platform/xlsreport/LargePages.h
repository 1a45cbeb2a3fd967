#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace corvane::xls {

// An allocator for the few large tables of a big report (the string pool's
// table and texts, the new cells, the stream): blocks of 2 MiB and more come
// in the system's huge pages where it gives them on request. A large report
// touches these tables all over, and in small pages every first touch is a
// page fault and every look up a likely miss of the address cache.
constexpr std::size_t LargePage = std::size_t(2) << 20;

inline void *allocateLarge(std::size_t bytes) {
    const std::size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
    void *place = std::aligned_alloc(LargePage, rounded);
    if (!place)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the memory is the same.
    madvise(place, rounded, MADV_HUGEPAGE);
#endif
    return place;
}

// The same advice for room another allocator gave (the workbook stream's
// reserved bytes): the whole huge pages inside it.
inline void adviseLargePages(void *place, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto first = reinterpret_cast<std::uintptr_t>(place);
    const std::uintptr_t start = (first + LargePage - 1) / LargePage * LargePage;
    const std::uintptr_t end = (first + bytes) / LargePage * LargePage;
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    (void)place;
    (void)bytes;
#endif
}

template <typename T> struct LargePages {
    using value_type = T;

    LargePages() = default;
    template <typename U> LargePages(const LargePages<U> &) {}

    T *allocate(std::size_t n) {
        if (n * sizeof(T) < LargePage)
            return std::allocator<T>().allocate(n);
        return static_cast<T *>(allocateLarge(n * sizeof(T)));
    }
    void deallocate(T *place, std::size_t n) {
        if (n * sizeof(T) < LargePage)
            std::allocator<T>().deallocate(place, n);
        else
            std::free(place);
    }
    template <typename U> bool operator==(const LargePages<U> &) const { return true; }
};

} // namespace corvane::xls
