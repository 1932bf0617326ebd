#pragma once

#include <QSet>
#include <QString>

namespace kestrova {

/// Remembers which data files this program run created, so that the close sequence
/// removes only those: never a file that existed before the program opened it, never a
/// device, a directory or anything behind a symbolic link. Owned by the run controller.
class DataFileTracker {
public:
    /// Call right before the data file is opened (opening creates or truncates it).
    void BeforeOpen(const QString& fileName);
    /// Call right after the data file was opened successfully.
    void AfterOpen(const QString& fileName);
    /// Removes the file when this program run created it and it is still a plain file.
    /// Returns true when a file was removed.
    bool RemoveIfCreated(const QString& fileName);

private:
    static QString Key(const QString& fileName);

    QString m_pendingNew;     // the file about to be opened, when it did not exist yet
    QSet<QString> m_created;  // absolute paths of the files this run created
};

}  // namespace kestrova
