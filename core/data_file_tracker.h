#pragma once

#include "file_lock.h"

#include <QHash>
#include <QString>

namespace kestrova {

/// Remembers which data files this program run created, so that the close sequence
/// removes only those: never a file that existed before the program opened it, never a
/// device, a directory or anything behind a symbolic link, never a file that was replaced
/// since (another device or inode under the same name) and never a file that another copy
/// of the program holds open for its run. Owned by the run controller.
class DataFileTracker {
public:
    /// Call right before the data file is opened (opening creates or truncates it).
    void BeforeOpen(const QString& fileName);
    /// Call right after the data file was opened successfully.
    void AfterOpen(const QString& fileName);
    /// Removes the file when this program run created it and it is still that very plain
    /// file, not held by another run. Returns true when a file was removed.
    bool RemoveIfCreated(const QString& fileName);

private:
    static QString Key(const QString& fileName);

    QString m_pendingNew;                    // the file about to be opened, when new
    QHash<QString, FileIdentity> m_created;  // absolute path -> the file this run created
};

}  // namespace kestrova
