#include "c_histogram.h"

#include "app_error.h"
#include "control.h"
#include "dispids.h"
#include "numeric.h"
#include "variant.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kestrova {

namespace {

constexpr std::int32_t kDefaultNumberOfBins = 1024;
// The export stops at this index whatever the bin count: the longest histogram shows
// 0..1023 ms and its collecting element stays out of the text.
constexpr std::int32_t kLastExportedIndex = 1023;

using dispid::chart::NamedMember;

// Member names built once: NewData reaches the chart on every observation and must not
// allocate a QString each time.
const QString& NameOf(NamedMember member) {
    static const auto names = [] {
        std::array<QString, dispid::chart::kNamedMembers.size()> built;
        for (std::size_t i = 0; i < built.size(); ++i) {
            built[i] = QString::fromLatin1(dispid::chart::kNamedMembers[i]);
        }
        return built;
    }();
    return names[static_cast<std::size_t>(member)];
}

}  // namespace

CHistogram::CHistogram() : m_bins(static_cast<std::size_t>(kDefaultNumberOfBins) + 1, 0) {
    m_memberIds.fill(Control::kNoMemberId);
}

void CHistogram::SetNumberOfBins(std::int32_t newNumberofBins) {
    if (newNumberofBins < 0) {
        // A negative highest index would leave no element for NewData to count into.
        throw AppError(QStringLiteral("Subscript out of range"));
    }
    const std::int32_t elements = CheckedAdd32(newNumberofBins, 1);
    std::vector<std::int32_t> bins(static_cast<std::size_t>(elements), 0);
    m_bins.swap(bins);
    m_numberOfBins = newNumberofBins;
}

void CHistogram::CreatTextData(QString& text) const {
    const std::int32_t last = std::min(kLastExportedIndex, m_numberOfBins);
    text.reserve(text.size() + 16 + (last + 1) * 16);
    text += QLatin1String("\tFrequency\r\n");
    for (std::int32_t i = 0; i <= last; ++i) {
        text += QLatin1Char(' ');
        text += QString::number(i);
        text += QLatin1String("\t ");
        text += QString::number(m_bins[static_cast<std::size_t>(i)]);
        text += QLatin1String("\r\n");
    }
}

void CHistogram::NewData(std::int32_t bin) {
    if (m_bins.size() <= 1) {
        return;
    }
    const std::int32_t index = bin > m_numberOfBins ? m_numberOfBins : (bin < 0 ? 0 : bin);
    // Checked before anything changes, so an overflow leaves the histogram as it was.
    if (m_totalCount == std::numeric_limits<std::int32_t>::max()) {
        throw AppError(QStringLiteral("Overflow"));
    }
    ++m_totalCount;
    // No bin can pass TotalCount, so this cannot overflow once the total did not.
    std::int32_t& count = m_bins[static_cast<std::size_t>(index)];
    ++count;
    if (count > m_maxBinCount) {
        m_configPending = true;
        m_maxBinCount = count;
    }
    RefreshChart();
}

void CHistogram::ResolveChartMembers() {
    for (std::size_t i = 0; i < m_memberIds.size(); ++i) {
        m_memberIds[i] = m_chart != nullptr
                             ? m_chart->MemberIdOfName(NameOf(static_cast<NamedMember>(i)))
                             : Control::kNoMemberId;
    }
}

void CHistogram::PutMember(NamedMember member, const Variant& value) {
    const int id = IdOf(member);
    if (id != Control::kNoMemberId) {
        m_chart->put(id, value);
    } else {
        m_chart->putByName(NameOf(member), value);
    }
}

bool CHistogram::ChartShowing() const {
    if (m_chart == nullptr) {
        return false;
    }
    const int id = IdOf(NamedMember::Visible);
    return (id != Control::kNoMemberId ? m_chart->get(id)
                                       : m_chart->getByName(NameOf(NamedMember::Visible)))
        .ToBool();
}

void CHistogram::RefreshChart() {
    if (!ChartShowing()) {
        return;
    }
    if (m_configPending) {
        ConfigChart();
    }
    // The point count is a by-reference slot the chart may write; it gets a copy so that a
    // chart cannot put NumberOfBins out of step with the size of Bins.
    std::array<Variant, 6> args{Variant(std::int16_t{1}),
                                Variant(m_numberOfBins),
                                Variant(std::span<std::int32_t>(m_bins)),
                                Variant(std::int32_t{0}),
                                Variant(std::int32_t{0}),
                                Variant(std::int16_t{0})};
    const int id = IdOf(NamedMember::ChartData);
    if (id != Control::kNoMemberId) {
        m_chart->invoke(id, args);
    } else {
        m_chart->invokeByName(NameOf(NamedMember::ChartData), args);
    }
}

void CHistogram::ConfigChart() {
    if (!ChartShowing() || m_totalCount == 0) {
        return;
    }
    PutMember(NamedMember::ChnSelect, std::int16_t{1});
    PutMember(NamedMember::ChnDataDimension, std::int32_t{1});
    PutMember(NamedMember::ChnDataXform, std::int16_t{1});
    PutMember(NamedMember::ChnXformSelect, std::int16_t{1});
    // Written as (1 / total) x 100, not 100 / total: the two can differ in the last bit.
    PutMember(NamedMember::ChnXformGain, (1.0 / static_cast<double>(m_totalCount)) * 100.0);
    PutMember(NamedMember::ChnDspAction, std::int32_t{9});
    PutMember(NamedMember::ChnDspAction, std::int32_t{1});
    m_configPending = false;
}

void CHistogram::SetChart(Control* chart) {
    m_chart = chart;
    // Once per binding: the feed reaches the chart on every observation.
    ResolveChartMembers();
    RefreshChart();
}

}  // namespace kestrova
