#pragma once

#include <QIcon>
#include <QString>

namespace kestrova {

/// The pictures of the main window's toolbar, drawn by the program itself, by button key
/// ("Start", "Stop", "Properties", "BufInterval", "DiskWrite", "TotalTime").
QIcon ToolbarIcon(const QString& key);

}  // namespace kestrova
