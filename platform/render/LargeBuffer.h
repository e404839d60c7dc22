#pragma once
// Storage for whole pictures and their depth: a phone's frame is megabytes. Fresh memory
// costs a page fault for every 4 KiB the first time it is written, which for a frame of the
// screen costs more than drawing it. Storage this large is therefore mapped on its own,
// starting on a 2 MiB boundary and rounded up to whole 2 MiB pages, and huge pages are asked
// for over all of it before it is first written: a frame then faults a few times instead of
// some 1,500, and none of it falls to small pages at its ends. It is advice only: a system
// without huge pages faults page by page as before. Smaller storage comes from the heap.
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define RETABLO_LARGE_BUFFER_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define RETABLO_LARGE_BUFFER_POISONS 1
#endif
#endif

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace retablo {

// Below this storage comes from the heap: a huge page would be mostly empty.
inline constexpr size_t kLargeBufferBytes = size_t{4} << 20;
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Whether storage of that many bytes is mapped on its own, and so reads zero when new.
inline bool MappedOnItsOwn(size_t bytes) { return bytes >= kLargeBufferBytes; }

namespace large_buffer_detail {
inline size_t Mapped(size_t bytes) { return (bytes + kHugePageBytes - 1) & ~(kHugePageBytes - 1); }

inline void* Map(size_t bytes) {
    const size_t length = Mapped(bytes);
    // One huge page more than needed, so that a boundary lies within; the rest is returned.
    void* raw = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const uintptr_t tail = aligned + length, end = begin + length + kHugePageBytes;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
#ifdef RETABLO_LARGE_BUFFER_POISONS
    // What lies past the storage up to the page's end is out of bounds, as on the heap.
    ASAN_POISON_MEMORY_REGION(reinterpret_cast<void*>(aligned + bytes), length - bytes);
#endif
    return reinterpret_cast<void*>(aligned);
}

inline void Unmap(void* p, size_t bytes) noexcept {
#ifdef RETABLO_LARGE_BUFFER_POISONS
    ASAN_UNPOISON_MEMORY_REGION(p, Mapped(bytes));
#endif
    munmap(p, Mapped(bytes));
}
}  // namespace large_buffer_detail

// Hands out storage as described above; interchangeable with any other of its kind. Elements
// made without a value (by resize, or a vector made of a size) are left as the storage holds
// them, which for storage just mapped is zero: a picture that starts black then costs nothing
// until it is drawn on. Elsewhere (smaller storage, storage used before) they are undefined.
template <class T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (!MappedOnItsOwn(bytes)) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(large_buffer_detail::Map(bytes));
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (!MappedOnItsOwn(bytes)) ::operator delete(p);
        else large_buffer_detail::Unmap(p, bytes);
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
        else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using LargeVector = std::vector<T, LargeAllocator<T>>;
// Pixels of a picture, and copies of them.
using LargeBytes = LargeVector<uint8_t>;

}  // namespace retablo
