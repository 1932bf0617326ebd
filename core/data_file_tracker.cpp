#include "data_file_tracker.h"

#include <QFile>
#include <QFileInfo>

namespace kestrova {

QString DataFileTracker::Key(const QString& fileName) {
    return QFileInfo(fileName).absoluteFilePath();
}

void DataFileTracker::BeforeOpen(const QString& fileName) {
    const QFileInfo info(fileName);
    // A dangling symbolic link "does not exist" but opening it creates its target
    // elsewhere; such a file is never ours to remove.
    m_pendingNew = (!info.exists() && !info.isSymLink()) ? Key(fileName) : QString();
}

void DataFileTracker::AfterOpen(const QString& fileName) {
    const QString key = Key(fileName);
    if (!m_pendingNew.isEmpty() && m_pendingNew == key) {
        m_created.insert(key);
    }
    m_pendingNew.clear();
}

bool DataFileTracker::RemoveIfCreated(const QString& fileName) {
    const QString key = Key(fileName);
    if (!m_created.contains(key)) {
        return false;
    }
    const QFileInfo info(key);
    if (!info.exists() || !info.isFile() || info.isSymLink()) {
        return false;
    }
    const bool removed = QFile::remove(key);
    if (removed) {
        m_created.remove(key);
    }
    return removed;
}

}  // namespace kestrova
