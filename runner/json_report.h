#pragma once

#include "app_settings.h"
#include "measurement.h"
#include "system_info.h"

#include <QJsonObject>
#include <QStringList>

namespace kestrova::runner {

/// The version of the layout of the runner's JSON documents (docs/runner-json.schema.json).
/// Raised when a key changes its meaning or goes away; a key may be added at any
/// version. The documents from before it was written carry none (that layout is 1).
inline constexpr int kJsonFormatVersion = 2;

/// Adds what every document of the runner carries for a reader that keeps it: the format
/// version, what kind of document it is ("run", "search", "sweep", "preflight"), the tool
/// and its version, the command line (the program's name, then its arguments) and the
/// exit status the runner ends with.
void StampDocument(QJsonObject& json, const QString& kind, const QStringList& arguments,
                   int exitStatus);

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
