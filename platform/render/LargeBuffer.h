#pragma once
// Storage for whole pictures and their depth: a phone's frame is megabytes. Fresh memory
// costs a page fault for every 4 KiB the first time it is written, which for a frame of the
// screen costs more than drawing it. Where the system gives huge pages on request, such
// storage asks for them before it is first written, so a frame faults a few times instead
// of some 1,500. It is advice only: a system without them fills the storage as before.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace retablo {

// Below this a buffer is left as it is: a huge page would be mostly empty.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;

// Asks for huge pages over the whole 2 MiB pages inside [data, data + bytes).
inline void AdviseHugePages(void* data, size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

// Makes room for n elements in v, keeping its storage when it is large enough; storage
// made here for a large buffer is advised before anything is written to it.
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T> fresh;
    fresh.reserve(n);
    if (n * sizeof(T) >= kLargeBufferBytes) AdviseHugePages(fresh.data(), n * sizeof(T));
    v.swap(fresh);
}

// v holds n copies of value.
template <class T>
void AssignLarge(std::vector<T>& v, size_t n, const T& value) {
    if (v.capacity() < n) {
        v.clear();
        ReserveLarge(v, n);
    }
    v.assign(n, value);
}

// v holds a copy of bytes.
inline void CopyLarge(std::vector<uint8_t>& v, std::span<const uint8_t> bytes) {
    if (v.capacity() < bytes.size()) {
        v.clear();
        ReserveLarge(v, bytes.size());
    }
    v.assign(bytes.begin(), bytes.end());
}

}  // namespace retablo
