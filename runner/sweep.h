#pragma once

#include "app_settings.h"
#include "rate_search.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kestrova::runner {

/// One stage set-up a sweep covers: values for some 0/1 settings.
struct SweepSetup {
    QList<QPair<QString, int>> switches;
    /// "DisableDataDisplay=0 DisableDiskStream=1", or "stored settings" without switches.
    QString Label() const;
    /// The settings with the switches applied.
    AppSettings Apply(const AppSettings& settings) const;
};

/// Every combination of the given switches (2^n set-ups; one without switches).
QList<SweepSetup> SweepSetups(const QStringList& vary);

/// The highest rate sustained at one samples-per-buffer value.
struct SweepPoint {
    std::int32_t sampleNumber = 0;
    std::int32_t maxSamplingRate = 0;  ///< 0: nothing sustained
    double headroom = 0.0;
    bool boundedByDevice = false;
};

/// One line of the map: a set-up and its points.
struct SweepLine {
    QString label;
    QList<SweepPoint> points;
};

/// The map of what the machine sustains, with where and when it was made.
struct SweepResult {
    QList<SweepLine> lines;
    QList<QList<RateSearch>> searches;  ///< per line, the search behind each point
    QString machine;
    QString date;
};

}  // namespace kestrova::runner
