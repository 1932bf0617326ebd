// Replaces the global operator new and delete of the test executable that links this file,
// so that AllocationCount can count every allocation made through them.
#include "allocation_count.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kestrova::testing {

namespace {

// Both are atomic because allocations can come from any thread, and constant-initialised, so an
// allocation made during static initialisation already finds them valid.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size, std::size_t alignment) {
    // Counted before the attempt, so a failed allocation counts too. With malloc_count.cpp linked
    // in, the malloc below adds a second count.
    NoteAllocation();
    // malloc(0) may return null, which the check below would take for exhausted memory.
    if (size == 0) {
        size = 1;
    }
    void* memory = nullptr;
    // malloc already guarantees this much alignment. Plain new passes 0 and lands here; where the
    // limit is 16, a request for 64 goes to posix_memalign.
    if (alignment <= alignof(std::max_align_t)) {
        memory = std::malloc(size);
    } else if (posix_memalign(&memory, alignment, size) != 0) {
        memory = nullptr;
    }
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return memory;
}

}  // namespace

void NoteAllocation() noexcept {
    if (g_counting.load(std::memory_order_relaxed)) {
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

AllocationCount::AllocationCount() {
    // Zeroed before counting starts, so no counted allocation is wiped. The state is global: a
    // second live instance would restart the first one's count.
    g_allocations = 0;
    g_counting = true;
}

AllocationCount::~AllocationCount() {
    g_counting = false;
}

long AllocationCount::Now() const {
    return g_allocations.load();
}

}  // namespace kestrova::testing

using kestrova::testing::Allocate;

void* operator new(std::size_t size) {
    return Allocate(size, 0);
}
void* operator new[](std::size_t size) {
    return Allocate(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
// Memory from malloc and posix_memalign is both released by free, so the overloads below ignore
// size and alignment.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    std::free(memory);
}
