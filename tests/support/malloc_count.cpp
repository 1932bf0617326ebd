// Counts the C allocation functions as well, for the executables that must also see the
// memory Qt's containers and strings take from malloc. A sanitizer owns these functions,
// so under one only operator new is counted.
#include "allocation_count.h"

#include <cstddef>

#if !defined(KESTROVA_ADDRESS_SANITIZER)
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);

void* malloc(std::size_t size) {
    kestrova::testing::NoteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    kestrova::testing::NoteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* memory, std::size_t size) {
    kestrova::testing::NoteAllocation();
    return __libc_realloc(memory, size);
}
}
#endif
