/*
 * Keeps the samples in at most one private mapping at a time; Reset and the destructor both give
 * it back through Release.
 */
#include "ring_samples.h"

#include <sys/mman.h>

namespace kestrova {

RingSamples::~RingSamples() {
    Release();
}

bool RingSamples::Reset(std::size_t count) {
    // Unmapping comes first, so pointers from data() end here even if the new mapping fails.
    Release();
    if (count == 0) {
        return true;
    }
    // Anonymous private pages read as zero and are backed only once written.
    void* memory = ::mmap(nullptr, count * sizeof(std::int16_t), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return false;
    }
    m_samples = static_cast<std::int16_t*>(memory);
    m_count = count;
    return true;
}

void RingSamples::Release() {
    if (m_samples != nullptr) {
        ::munmap(m_samples, m_count * sizeof(std::int16_t));
    }
    // Without this, the destructor would unmap the same range again after Reset(0).
    m_samples = nullptr;
    m_count = 0;
}

}  // namespace kestrova
