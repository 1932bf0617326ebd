#include "chart_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kestrova {

namespace {

// Index bounds are worked out in double and clamped there before the conversion, so
// that a scale far beyond the data (or an infinity, or NaN) never overflows an integer.
// Hand-rolled rather than std::ceil / std::floor: those are library calls here, and they
// run twice per pixel column on every paint.

// Only called below the count, where the value fits a signed 64-bit integer, whose
// conversion is a single instruction (the unsigned one is not).
std::size_t Truncate(double nonNegative) noexcept {
    return static_cast<std::size_t>(static_cast<std::int64_t>(nonNegative));
}

std::size_t CeilIndex(double x, std::size_t count) noexcept {
    if (!(x > 0.0)) {
        return 0;
    }
    if (x >= static_cast<double>(count)) {
        return count;
    }
    const std::size_t whole = Truncate(x);
    return static_cast<double>(whole) < x ? whole + 1 : whole;
}

std::size_t FloorIndex(double x, std::size_t count) noexcept {
    if (!(x > 0.0)) {
        return 0;
    }
    return x >= static_cast<double>(count) ? count : Truncate(x);
}

// One past the last index at or below x.
std::size_t EndIndexThrough(double x, std::size_t count) noexcept {
    if (!(x >= 0.0)) {
        return 0;
    }
    return x >= static_cast<double>(count) ? count : Truncate(x) + 1;
}

// Eight independent lanes let the compiler keep several comparisons in flight (and use
// vector min/max); the comparisons are written so that a NaN changes neither extreme.
template <class T>
void MinMax(const T* values, std::size_t n, float& low, float& high) noexcept {
    constexpr std::size_t kLanes = 8;
    std::size_t i = 0;
    if (n >= 2 * kLanes) {
        // Below that, setting up the lanes would cost more than it saves.
        float lows[kLanes];
        float highs[kLanes];
        for (std::size_t k = 0; k < kLanes; ++k) {
            lows[k] = low;
            highs[k] = high;
        }
        for (; i + kLanes <= n; i += kLanes) {
            for (std::size_t k = 0; k < kLanes; ++k) {
                const float v = static_cast<float>(values[i + k]);
                lows[k] = v < lows[k] ? v : lows[k];
                highs[k] = v > highs[k] ? v : highs[k];
            }
        }
        for (std::size_t k = 0; k < kLanes; ++k) {
            low = lows[k] < low ? lows[k] : low;
            high = highs[k] > high ? highs[k] : high;
        }
    }
    for (; i < n; ++i) {
        const float v = static_cast<float>(values[i]);
        low = v < low ? v : low;
        high = v > high ? v : high;
    }
}

template <class T>
void Reduce(std::span<const T> values, AxisScale horizontal, PointPlacement placement,
            std::span<ColumnRange> columns) noexcept {
    const std::size_t columnCount = columns.size();
    if (columnCount == 0) {
        return;
    }
    const double span = EffectiveSpan(horizontal.span);
    const double start = std::isfinite(horizontal.start) ? horizontal.start : 0.0;
    const std::size_t count = values.size();
    // Every boundary is computed by the same expression from its column number, so two
    // neighbouring columns agree exactly on the boundary they share.
    const double step = span / static_cast<double>(columnCount);
    const auto boundary = [&](std::size_t column) {
        return column == columnCount ? start + span : start + step * static_cast<double>(column);
    };
    constexpr float kInf = std::numeric_limits<float>::infinity();
    for (std::size_t c = 0; c < columnCount; ++c) {
        const double from = boundary(c);
        const double to = boundary(c + 1);
        std::size_t lo = 0;
        std::size_t hi = 0;
        if (placement == PointPlacement::AtIndex) {
            lo = CeilIndex(from, count);
            // The point exactly at the end of the range is still shown, in the last column.
            hi = c + 1 == columnCount ? EndIndexThrough(to, count) : CeilIndex(to, count);
        } else {
            // Bin i covers [i, i + 1): every bin overlapping [from, to) lights the column.
            lo = FloorIndex(from, count);
            hi = CeilIndex(to, count);
        }
        ColumnRange& out = columns[c];
        out = ColumnRange{kInf, -kInf, 0.f, 0.f};
        if (lo >= hi) {
            continue;
        }
        MinMax(values.data() + lo, hi - lo, out.low, out.high);
        out.first = static_cast<float>(values[lo]);
        out.last = static_cast<float>(values[hi - 1]);
    }
}

}  // namespace

double EffectiveSpan(double span) noexcept {
    return (span > 0.0 && std::isfinite(span)) ? span : 1.0;
}

void ReduceToColumns(std::span<const float> values, AxisScale horizontal, PointPlacement placement,
                     std::span<ColumnRange> columns) noexcept {
    Reduce(values, horizontal, placement, columns);
}

void ReduceToColumns(std::span<const std::int16_t> values, AxisScale horizontal,
                     PointPlacement placement, std::span<ColumnRange> columns) noexcept {
    Reduce(values, horizontal, placement, columns);
}

void ReduceToColumns(std::span<const std::int32_t> values, AxisScale horizontal,
                     PointPlacement placement, std::span<ColumnRange> columns) noexcept {
    Reduce(values, horizontal, placement, columns);
}

IndexRange VisibleIndices(std::size_t count, AxisScale horizontal) noexcept {
    const double span = EffectiveSpan(horizontal.span);
    const double start = std::isfinite(horizontal.start) ? horizontal.start : 0.0;
    IndexRange range{CeilIndex(start, count), EndIndexThrough(start + span, count)};
    if (range.end < range.first) {
        range.end = range.first;
    }
    return range;
}

int ColumnOf(double x, AxisScale horizontal, int columns) noexcept {
    if (columns <= 0) {
        return 0;
    }
    const double span = EffectiveSpan(horizontal.span);
    const double column = (x - horizontal.start) / span * columns;
    if (!(column > 0.0)) {
        return 0;
    }
    // Truncation is the floor here: the value is positive.
    return column >= columns - 1 ? columns - 1 : static_cast<int>(column);
}

RowMap MakeRowMap(AxisScale vertical, int top, int rows) noexcept {
    const double span = EffectiveSpan(vertical.span);
    const int last = std::max(rows - 1, 0);
    return RowMap{vertical.start + span, last / span, top, last};
}

int RowOf(double value, AxisScale vertical, int top, int rows) noexcept {
    return MakeRowMap(vertical, top, rows)(value);
}

AxisTicks ComputeTicks(AxisScale scale, int maxTicks) noexcept {
    const double span = EffectiveSpan(scale.span);
    if (!std::isfinite(scale.start)) {
        return AxisTicks{0.0, 1.0, 0};
    }
    const int most = std::max(maxTicks, 1);
    const double rough = span / most;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 5.0}) {
        // The small tolerance keeps a span of exactly maxTicks steps on the round step.
        if (magnitude * factor >= rough * (1.0 - 1e-9)) {
            step = magnitude * factor;
            break;
        }
    }
    const double first = std::ceil(scale.start / step - 1e-9) * step;
    const double ticks = std::floor((scale.start + span - first) / step + 1e-9) + 1.0;
    const int count = ticks > 0.0 ? static_cast<int>(std::min(ticks, most + 1.0)) : 0;
    return AxisTicks{first, step, count};
}

}  // namespace kestrova
