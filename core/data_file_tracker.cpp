#include "data_file_tracker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <utility>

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

// One data file the program created, as the record keeps it.
struct RecordedFile {
    FileIdentity identity;
    QString path;
};

// The record: one line per file, "device inode path" with the path percent-encoded (a
// file name may hold any byte but the slash and NUL). A line that does not read is
// dropped.
QList<RecordedFile> ParseRecord(const QByteArray& text) {
    QList<RecordedFile> files;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3) {
            continue;
        }
        bool deviceOk = false;
        bool inodeOk = false;
        const qulonglong device = fields[0].toULongLong(&deviceOk);
        const qulonglong inode = fields[1].toULongLong(&inodeOk);
        const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(fields[2]));
        if (deviceOk && inodeOk && QDir::isAbsolutePath(path)) {
            files.append(
                {FileIdentity{static_cast<dev_t>(device), static_cast<ino_t>(inode)}, path});
        }
    }
    return files;
}

QByteArray RecordText(const QList<RecordedFile>& files) {
    QByteArray text;
    for (const RecordedFile& file : files) {
        text += QByteArray::number(static_cast<qulonglong>(file.identity.device)) + ' ' +
                QByteArray::number(static_cast<qulonglong>(file.identity.inode)) + ' ' +
                QFile::encodeName(file.path).toPercentEncoding("/") + '\n';
    }
    return text;
}

// Reads the record, lets `change` edit it and writes it back, under an exclusive lock
// that every copy of the program takes. Entries whose file is no longer at its path are
// dropped on the way, so the record lists only files that are still there.
void UpdateRecord(const QString& recordPath,
                  const std::function<void(QList<RecordedFile>&)>& change) {
    if (recordPath.isEmpty() || !QDir().mkpath(QFileInfo(recordPath).absolutePath())) {
        return;
    }
    const QByteArray path = QFile::encodeName(recordPath);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX) == 0) {
        QByteArray text;
        char chunk[4096];
        ssize_t count = 0;
        while ((count = ::read(fd, chunk, sizeof chunk)) > 0) {
            text.append(chunk, count);
        }
        if (count == 0) {
            QList<RecordedFile> files = ParseRecord(text);
            change(files);
            files.removeIf([](const RecordedFile& file) {
                return PlainFileAt(QFile::encodeName(file.path)) != file.identity;
            });
            const QByteArray updated = RecordText(files);
            if (updated != text && ::ftruncate(fd, 0) == 0) {
                [[maybe_unused]] const ssize_t written =
                    ::pwrite(fd, updated.constData(), static_cast<size_t>(updated.size()), 0);
            }
        }
    }
    ::close(fd);  // releases the lock
}

void Forget(QList<RecordedFile>& files, const QString& path, const FileIdentity& identity) {
    files.removeIf(
        [&](const RecordedFile& file) { return file.path == path && file.identity == identity; });
}

}  // namespace

DataFileTracker::DataFileTracker(QString recordPath) : m_recordPath(std::move(recordPath)) {}

QString DataFileTracker::DefaultRecordPath() {
    // As the XDG base directories have it: a relative value is invalid and ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/Kestrova/created-data-files");
}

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
    const bool createdNow = !m_pendingNew.isEmpty() && m_pendingNew == key;
    m_pendingNew.clear();
    const std::optional<FileIdentity> identity = PlainFileAt(QFile::encodeName(key));
    if (!identity) {
        return;
    }
    if (createdNow) {
        m_created.insert(key, *identity);
    }
    UpdateRecord(m_recordPath, [&](QList<RecordedFile>& files) {
        if (createdNow) {
            files.removeIf([&](const RecordedFile& file) { return file.path == key; });
            files.append({*identity, key});
            return;
        }
        // A file the program created in an earlier run (one that was killed, or another
        // copy): this run has now run on it, so it is ours to remove as well.
        for (const RecordedFile& file : files) {
            if (file.path == key && file.identity == *identity) {
                m_created.insert(key, *identity);
            }
        }
    });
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
    bool removed = false;
    // Opened without following a link and without waiting on anything that is no file.
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && IdentityOf(status) == identity &&
            TryLockWholeFile(fd) != LockResult::HeldElsewhere && PlainFileAt(path) == identity) {
            // Still the file the program created, and no other run writes it.
            removed = ::unlink(path.constData()) == 0;
        }
        ::close(fd);
    }
    if (removed) {
        UpdateRecord(m_recordPath,
                     [&](QList<RecordedFile>& files) { Forget(files, key, identity); });
    }
    return removed;
}

}  // namespace kestrova
