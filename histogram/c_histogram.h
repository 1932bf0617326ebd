#pragma once

#include "dispids.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrova {

class Control;
class Variant;

/// Counts whole-millisecond observations in unit-wide bins and keeps an optional chart
/// showing the counts as a percentage of all observations. Owned by the run (replaced at
/// every Start); the chart is borrowed from its histogram window and must be unbound
/// (SetChart(nullptr)) before it dies. User-interface thread only.
class CHistogram {
public:
    CHistogram();
    CHistogram(const CHistogram&) = delete;
    CHistogram& operator=(const CHistogram&) = delete;

    /// Sets the highest bin index and replaces the bins by `newNumberofBins` + 1 zeros;
    /// counts, maximum, pending flag and chart stay. A negative number raises
    /// "Subscript out of range" and changes nothing.
    void SetNumberOfBins(std::int32_t newNumberofBins);

    /// `text` holds the first column's name; appends a tab and "Frequency", then one row
    /// " i\t count" per bin index 0 .. min(1023, NumberOfBins), every line ended by CR LF.
    void CreatTextData(QString& text) const;

    /// Records one observation (ms): below 0 goes to bin 0, above NumberOfBins to the last
    /// bin. Raises "Overflow" without changing anything when TotalCount would pass
    /// 2,147,483,647. Does not allocate: it runs inside the timed per-buffer pass.
    void NewData(std::int32_t bin);

    /// Hands the counts to the bound, visible chart (configuring its gain first when due).
    void RefreshChart();
    /// Sets the bound, visible chart's gain so that it draws percentages of TotalCount.
    void ConfigChart();
    /// Binds (or with nullptr unbinds) the chart, then refreshes it. Chart errors propagate.
    void SetChart(Control* chart);

    std::span<const std::int32_t> Bins() const { return m_bins; }
    std::int32_t MaxBinCount() const { return m_maxBinCount; }
    Control* Chart() const { return m_chart; }
    bool ConfigPending() const { return m_configPending; }
    std::int32_t NumberOfBins() const { return m_numberOfBins; }
    std::int32_t TotalCount() const { return m_totalCount; }

private:
    bool ChartShowing() const;
    void ResolveChartMembers();
    int IdOf(dispid::chart::NamedMember member) const {
        return m_memberIds[static_cast<std::size_t>(member)];
    }
    /// By the number the chart gave for the name, or by name when it gave none.
    void PutMember(dispid::chart::NamedMember member, const Variant& value);

    // Lets tests place the counts near the 32-bit limit without two billion calls.
    friend struct CHistogramTestAccess;

    std::vector<std::int32_t> m_bins;
    std::int32_t m_maxBinCount = 0;
    Control* m_chart = nullptr;
    bool m_configPending = true;
    std::int32_t m_numberOfBins = 1024;
    std::int32_t m_totalCount = 0;
    /// The chart's numbers for its named members, looked up once per binding.
    std::array<int, dispid::chart::kNamedMembers.size()> m_memberIds{};
};

}  // namespace kestrova
