#pragma once

#include <cstdint>
#include <span>

/// Axis, tick and column maths of the chart control, kept free of painting so that it can
/// be tested alone. Horizontal positions are sample indices (or bin numbers), vertical
/// values are in the chart's drawn units; pixel columns and rows are whole pixels.
namespace kestrova {

/// One axis: the value at its low end and the width of the shown range. A span of zero,
/// less, or not finite is treated as 1 so that no caller divides by it.
struct AxisScale {
    double start = 0.0;
    double span = 1.0;
};

/// The span an axis is drawn with (see AxisScale).
double EffectiveSpan(double span) noexcept;

/// Where a sample sits on the horizontal axis.
enum class PointPlacement {
    AtIndex,        ///< sample i is a point at x = i (a trace)
    SpanningIndex,  ///< sample i fills x in [i, i + 1) (a histogram bin)
};

/// What one pixel column holds: the lowest and highest sample that falls into it, and
/// the first and last of them in sample order (to join neighbouring columns). A column
/// that no sample reaches is empty. NaN samples are skipped.
struct ColumnRange {
    float low = 0.f;
    float high = 0.f;
    float first = 0.f;
    float last = 0.f;
    bool IsEmpty() const noexcept { return !(low <= high); }
};

/// Reduces `values` to one ColumnRange per element of `columns`, the columns spreading
/// evenly over `horizontal`; the sample exactly at the end of the range belongs to the
/// last column. Samples outside the range are left out. Costs one pass over the samples
/// in range plus one step per column, and allocates nothing.
void ReduceToColumns(std::span<const float> values, AxisScale horizontal, PointPlacement placement,
                     std::span<ColumnRange> columns) noexcept;
void ReduceToColumns(std::span<const std::int16_t> values, AxisScale horizontal,
                     PointPlacement placement, std::span<ColumnRange> columns) noexcept;
void ReduceToColumns(std::span<const std::int32_t> values, AxisScale horizontal,
                     PointPlacement placement, std::span<ColumnRange> columns) noexcept;

/// Half-open range [first, end) of sample indices whose point (AtIndex) lies inside
/// `horizontal`, for `count` samples.
struct IndexRange {
    std::size_t first = 0;
    std::size_t end = 0;
    std::size_t Size() const noexcept { return end > first ? end - first : 0; }
};
IndexRange VisibleIndices(std::size_t count, AxisScale horizontal) noexcept;

/// The column (0 .. columns - 1) that horizontal position `x` falls into, clamped to the
/// plot; the same rule as ReduceToColumns, so grid lines and sparse points line up with
/// the reduced columns.
int ColumnOf(double x, AxisScale horizontal, int columns) noexcept;

/// The pixel row of value `value` in a plot whose rows run from `top` to
/// `top + rows - 1`: the high end of `vertical` maps to `top`, the low end to the bottom
/// row (to the nearest row), and values beyond the range (infinities included) clamp to
/// the edge rows.
int RowOf(double value, AxisScale vertical, int top, int rows) noexcept;

/// RowOf with the scale worked out once, for mapping many values (MakeRowMap builds it).
struct RowMap {
    double end = 1.0;    ///< value at the top row
    double scale = 1.0;  ///< rows per unit
    int top = 0;
    int last = 0;  ///< rows - 1
    int operator()(double value) const noexcept {
        const double fromTop = (end - value) * scale;
        if (!(fromTop > 0.0)) {
            // Also catches NaN: an undefined value is drawn at the top edge, not at a
            // random row.
            return top;
        }
        if (fromTop >= last) {
            return top + last;
        }
        return top + static_cast<int>(fromTop + 0.5);
    }
};
RowMap MakeRowMap(AxisScale vertical, int top, int rows) noexcept;

/// Evenly spaced tick values on 1, 2 or 5 times a power of ten: the first tick at or
/// above the start of the range, `count` ticks in all, never more than `maxTicks` + 1.
struct AxisTicks {
    double first = 0.0;
    double step = 1.0;
    int count = 0;
    double At(int index) const noexcept { return first + step * index; }
};
AxisTicks ComputeTicks(AxisScale scale, int maxTicks) noexcept;

}  // namespace kestrova
