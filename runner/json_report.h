#pragma once

#include "app_settings.h"
#include "measurement.h"
#include "system_info.h"

#include <QJsonObject>

namespace kestrova::runner {

/// The 24 settings, each under its key, as a number, a truth value or a text.
QJsonObject SettingsJson(const AppSettings& settings);

/// One measurement: outcome, the twelve figures (number, text shown, unit), the three
/// histograms' counts with percentiles from the runner's per-pass record (µs), the
/// verdict with headroom, slack, largest gap and culprit, and the runner's own cost.
QJsonObject MeasurementJson(const MeasurementResult& result);

/// The machine: CPU, cores, kernel, governor, the data folder's file system and mount
/// options, the program version and the date.
QJsonObject SystemJson(const SystemInfo& info);

/// A number, or null where it is not a number (no period, no passes).
QJsonValue NumberOrNull(double value);

}  // namespace kestrova::runner
