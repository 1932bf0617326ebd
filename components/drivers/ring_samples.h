#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova {

/// The sample memory of a simulated driver's ring: `count` 16-bit samples that read as 0
/// until written. The pages come zeroed from the system and are first touched by whoever
/// writes them (the acquisition clock, as it fills), so making a ring of megabytes does
/// not write through it on the starting thread and leaves that thread's caches as they
/// were. Owned by the driver control; not thread-safe itself.
class RingSamples {
public:
    RingSamples() = default;
    ~RingSamples();
    RingSamples(const RingSamples&) = delete;
    RingSamples& operator=(const RingSamples&) = delete;

    /// Replaces the memory with `count` zero samples; false (and empty) when the system
    /// has no memory for them.
    bool Reset(std::size_t count);

    std::int16_t* data() { return m_samples; }

private:
    void Release();

    std::int16_t* m_samples = nullptr;
    std::size_t m_count = 0;
};

}  // namespace kestrova
