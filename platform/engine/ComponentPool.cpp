#include "platform/engine/GameObject.h"

#include <cstdlib>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define RETABLO_NO_POOL 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RETABLO_NO_POOL 1
#endif
#endif

namespace retablo::detail {

#ifdef RETABLO_NO_POOL
// Under the address sanitizer every component is a heap block of its own, so that a use
// after destruction is caught.
void* AllocateComponent(std::size_t size) { return ::operator new(size); }
void FreeComponent(void* p, std::size_t) noexcept { ::operator delete(p); }
#else
namespace {
constexpr std::size_t kGrain = 16, kLargest = 1024, kChunk = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// One free list per size class, refilled a chunk at a time; chunks are never returned,
// since scenes are rebuilt with the same kinds of component.
struct Pools {
    FreeBlock* free[kLargest / kGrain + 1] = {};
};
Pools& P() {
    static Pools* pools = new Pools();  // outlives every static destructor
    return *pools;
}
}  // namespace

void* AllocateComponent(std::size_t size) {
    if (size > kLargest) return ::operator new(size);
    std::size_t cls = (size + kGrain - 1) / kGrain;
    FreeBlock*& head = P().free[cls];
    if (!head) {
        std::size_t block = cls * kGrain;
        char* chunk = static_cast<char*>(::operator new(kChunk));
        for (std::size_t off = 0; off + block <= kChunk; off += block) {
            auto* b = reinterpret_cast<FreeBlock*>(chunk + off);
            b->next = head;
            head = b;
        }
        // Hand blocks out in address order.
        FreeBlock* reversed = nullptr;
        while (head) {
            FreeBlock* n = head->next;
            head->next = reversed;
            reversed = head;
            head = n;
        }
        head = reversed;
    }
    FreeBlock* b = head;
    head = b->next;
    return b;
}

void FreeComponent(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kLargest) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    FreeBlock*& head = P().free[(size + kGrain - 1) / kGrain];
    b->next = head;
    head = b;
}
#endif

}  // namespace retablo::detail
