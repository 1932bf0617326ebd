#pragma once

// Counting of heap allocations for the tests that show a hot path allocates nothing.
// An executable that uses it adds allocation_count.cpp (which replaces the global
// operator new and delete) to its sources, and malloc_count.cpp as well when allocations
// that bypass operator new (Qt's containers and strings) must be counted too.

// Whether AddressSanitizer owns malloc and its kin here: GCC says so with a macro, clang
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KESTROVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_ADDRESS_SANITIZER 1
#endif
#endif

namespace kestrova::testing {

/// Called by the replaced allocation functions for every allocation.
void NoteAllocation() noexcept;

/// Counts the allocations made, on any thread, while it lives.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    /// Allocations since construction.
    long Now() const;
};

}  // namespace kestrova::testing
