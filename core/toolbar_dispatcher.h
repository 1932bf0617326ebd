#pragma once

#include <QString>

#include <functional>

namespace kestrova {

/// The commands a toolbar button can run, by key.
struct ToolbarCommands {
    std::function<void()> start;
    std::function<void()> stop;
    std::function<void()> properties;
    std::function<void()> viewBufInterval;
    std::function<void()> viewDiskWrite;
    std::function<void()> viewTotalTime;
};

/// Runs the command of a toolbar button by its key, compared exactly and case-sensitively
/// ("Start", "Stop", "Properties", "BufInterval", "DiskWrite", "TotalTime"); any other key
/// does nothing. Returns true when a command ran. It does not look at enabled states:
/// a disabled button cannot be clicked in the first place.
bool DispatchToolbarKey(const QString& key, const ToolbarCommands& commands);

}  // namespace kestrova
