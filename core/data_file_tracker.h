#pragma once

#include "file_lock.h"

#include <QHash>
#include <QString>

namespace kestrova {

/// Remembers which data files the program created, so that the close sequence removes
/// only those: never a file that existed before the program opened it, never a device, a
/// directory or anything behind a symbolic link, never a file that was replaced since
/// (another device or inode under the same name) and never a file that another copy of
/// the program holds open for its run.
///
/// Every file the program creates is also written into a record in the user's state
/// folder (device, inode and path), so that one left behind by a killed run is known to
/// the next run: a later program run that runs on that very file again removes it at its
/// clean exit. A recorded file that a program run never touched stays: it may be the only
/// copy of the killed run's data. The record is shared by every copy of the program and
/// locked while it is changed; a record that cannot be written only loses that knowledge.
/// Owned by the run controller (and the runner); user-interface thread.
class DataFileTracker {
public:
    /// `recordPath` is the record shared by every copy of the program; empty: none kept.
    explicit DataFileTracker(QString recordPath = DefaultRecordPath());

    /// "Kestrova/created-data-files" in the user's state folder ($XDG_STATE_HOME, by
    /// default ~/.local/state).
    static QString DefaultRecordPath();

    /// Call right before the data file is opened (opening creates or truncates it).
    void BeforeOpen(const QString& fileName);
    /// Call right after the data file was opened successfully: this program run now runs
    /// on it.
    void AfterOpen(const QString& fileName);
    /// Removes the file when the program created it (this run, or a recorded earlier one
    /// that this run ran on) and it is still that very plain file, not held by another
    /// run. Returns true when a file was removed.
    bool RemoveIfCreated(const QString& fileName);

private:
    static QString Key(const QString& fileName);

    QString m_recordPath;
    QString m_pendingNew;                    // the file about to be opened, when new
    QHash<QString, FileIdentity> m_created;  // absolute path -> the file ours to remove
};

}  // namespace kestrova
