/*
 * Maps a toolbar key to one of the caller's callbacks and runs it in place, so the call returns
 * only after the command has finished.
 */
#include "toolbar_dispatcher.h"

namespace kestrova {

bool DispatchToolbarKey(const QString& key, const ToolbarCommands& commands) {
    const std::function<void()>* command = nullptr;
    if (key == QLatin1String("Start")) {
        command = &commands.start;
    } else if (key == QLatin1String("Stop")) {
        command = &commands.stop;
    } else if (key == QLatin1String("Properties")) {
        command = &commands.properties;
    } else if (key == QLatin1String("BufInterval")) {
        command = &commands.viewBufInterval;
    } else if (key == QLatin1String("DiskWrite")) {
        command = &commands.viewDiskWrite;
    } else if (key == QLatin1String("TotalTime")) {
        command = &commands.viewTotalTime;
    }
    // Covers an unknown key and a callback left unset; calling an empty std::function would throw.
    if (command == nullptr || !*command) {
        return false;
    }
    (*command)();
    return true;
}

}  // namespace kestrova
