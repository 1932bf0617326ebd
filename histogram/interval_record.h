#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace kestrova {

/// The first buffer intervals of a run in ms (single precision), in the order measured:
/// the source of the buffer-interval listing. The entries before the first zero are the
/// recorded ones. Cleared by every Start, written by the pass's interval stage; a fixed
/// array, so recording never allocates. Owned with the run's data; user-interface thread
/// only.
class IntervalRecord {
public:
    /// Entries 0 to 4096.
    static constexpr std::size_t kSize = 4097;

    /// All entries zero: nothing recorded.
    void Clear() noexcept {
        m_entries.fill(0.0f);
        m_count = 0;
    }

    /// Keeps `ms` while there is room; later intervals of the run are not kept.
    void Record(double ms) noexcept {
        if (m_count < kSize) {
            m_entries[m_count++] = static_cast<float>(ms);
        }
    }

    std::span<const float, kSize> Entries() const noexcept { return m_entries; }
    /// Lets tests and tools place entries directly.
    std::span<float, kSize> MutableEntries() noexcept { return m_entries; }
    std::size_t Count() const noexcept { return m_count; }

private:
    std::array<float, kSize> m_entries{};
    std::size_t m_count = 0;
};

}  // namespace kestrova
