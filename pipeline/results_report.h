#pragma once

#include <QString>

namespace kestrova {

struct AppSettings;
class RunModel;

/// The results report handed out by dragging "Application Statistics": the run's
/// settings (lines 2 to 20) and the twelve statistics rows as the model holds their texts
/// at this moment (lines 22 to 33), 33 tab-separated lines each ended by CR LF. Reads only;
/// needs no window, so a headless runner can call it too. Any thread that owns the
/// arguments.
QString ResultsReportText(const AppSettings& settings, const RunModel& model);

}  // namespace kestrova
