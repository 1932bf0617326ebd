#include "data_file_tracker.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace kestrova {

namespace {

std::optional<FileIdentity> IdentityOf(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

// The plain file at `path` itself, not what a symbolic link there points to.
std::optional<FileIdentity> PlainFileAt(const QByteArray& path) {
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0) {
        return std::nullopt;
    }
    return IdentityOf(status);
}

}  // namespace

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
        if (const std::optional<FileIdentity> identity = PlainFileAt(QFile::encodeName(key))) {
            m_created.insert(key, *identity);
        }
    }
    m_pendingNew.clear();
}

bool DataFileTracker::RemoveIfCreated(const QString& fileName) {
    const QString key = Key(fileName);
    const auto created = m_created.constFind(key);
    if (created == m_created.constEnd()) {
        return false;
    }
    const FileIdentity identity = *created;
    m_created.remove(key);
    const QByteArray path = QFile::encodeName(key);
    // Opened without following a link and without waiting on anything that is no file.
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && IdentityOf(status) == identity &&
        TryLockWholeFile(fd) != LockResult::HeldElsewhere && PlainFileAt(path) == identity) {
        // Still the file this run created, and no other run writes it.
        removed = ::unlink(path.constData()) == 0;
    }
    ::close(fd);
    return removed;
}

}  // namespace kestrova
