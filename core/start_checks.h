#pragma once

namespace kestrova {

struct AppSettings;

/// The longest simulated processor load per buffer a start accepts, in microseconds. The
/// load is a busy wait on the user-interface thread: a longer one would leave the window
/// frozen and Stop out of reach.
inline constexpr double kMaxCpuLoadMicroseconds = 10'000'000.0;

/// Checks the settings a start cannot go on without, before anything of the run is set
/// up; raises an AppError whose text names the setting. Covers what would otherwise fail
/// late with a text that names nothing (a negative SampleNumber given to the chart, a
/// SamplingRate of 0 divided by, an empty FileName opened) or not at all (a load per
/// buffer that never ends). The one set of rules for every start, the window's and the
/// runner's: values the settings file may hold and a run can use (a DisplayType out of
/// range, an empty Driver with acquisition disabled) pass.
void CheckStartSettings(const AppSettings& settings);

}  // namespace kestrova
