#include "settings_store.h"

#include "app_error.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace kestrova {

namespace {

QString UserSettingsPath() {
    // Only asks QSettings where the user-scope INI file lives; the store itself always
    // opens the file by path, so no system-wide fallback file is consulted.
    const QSettings locator(QSettings::IniFormat, QSettings::UserScope,
                            QString::fromLatin1(SettingsStore::kOrganisation),
                            QString::fromLatin1(SettingsStore::kApplication));
    return locator.fileName();
}

// Values written by Write are always plain strings, but a hand-edited file may hold an
// unquoted "a,b", which the INI reader hands back as a list: give it back as one text.
QString TextOf(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

// One rewrite through a fresh QSettings object: its status() is sticky for the object's
// whole life, so only a fresh object tells whether this very write reached the file.
QSettings::Status WriteOnce(const QString& path, const QList<SettingsStore::Entry>& entries) {
    QSettings settings(path, QSettings::IniFormat);
    for (const SettingsStore::Entry& entry : entries) {
        settings.beginGroup(entry.section);
        settings.setValue(entry.key, entry.text);
        settings.endGroup();
    }
    settings.sync();
    return settings.status();
}

void WriteAll(const QString& path, const QList<SettingsStore::Entry>& entries) {
    const QString what =
        entries.size() == 1
            ? QStringLiteral("the setting %1/%2").arg(entries.front().section, entries.front().key)
            : QStringLiteral("the settings");
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isReadable()) {
        // The store would read it as empty and replace it with our keys alone: the user's
        // file is kept instead, and the save fails.
        throw AppError(QStringLiteral("Cannot write %1 to \"%2\": the file cannot be read, so "
                                      "it is left as it is")
                           .arg(what, path));
    }
    QSettings::Status status = WriteOnce(path, entries);
    if (status == QSettings::FormatError) {
        // A FormatError comes from reading the old file (a damaged line), not from the
        // write: QSettings still rewrites the file, which repairs it. It can, however,
        // hide a failed write in the same sync, so write once more; that second status
        // is about the write alone.
        status = WriteOnce(path, entries);
    }
    if (status != QSettings::NoError) {
        throw AppError(QStringLiteral("Cannot write %1 to \"%2\": %3")
                           .arg(what, path,
                                status == QSettings::AccessError
                                    ? QStringLiteral("the file or its folder is not writable")
                                    : QStringLiteral("the file is damaged")));
    }
}

}  // namespace

SettingsStore::SettingsStore() : m_filePath(UserSettingsPath()) {}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

SettingsStore::~SettingsStore() = default;

std::unique_ptr<QSettings> SettingsStore::Parse() const {
    return std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
}

QString SettingsStore::Read(const QString& section, const QString& key,
                            const QString& defaultText) {
    std::unique_ptr<QSettings> once;
    QSettings* settings = nullptr;
    if (m_reading) {
        if (!m_parsed) {
            m_parsed = Parse();
        }
        settings = m_parsed.get();
    } else {
        once = Parse();
        settings = once.get();
    }
    // Keys are looked up by their full path: the shared parse keeps no group open.
    const QString path = section + QLatin1Char('/') + key;
    if (!settings->contains(path)) {
        return defaultText;
    }
    return TextOf(settings->value(path));
}

void SettingsStore::BeginRead() {
    m_reading = true;
    m_parsed.reset();
}

void SettingsStore::EndRead() noexcept {
    m_reading = false;
    m_parsed.reset();
}

void SettingsStore::Write(const QString& section, const QString& key, const QString& text) {
    if (m_batching) {
        m_batch.append(Entry{section, key, text});
        return;
    }
    WriteAll(m_filePath, {Entry{section, key, text}});
}

void SettingsStore::BeginBatch() {
    m_batching = true;
    m_batch.clear();
}

void SettingsStore::EndBatch() {
    m_batching = false;
    const QList<Entry> entries = std::exchange(m_batch, {});
    if (!entries.isEmpty()) {
        WriteAll(m_filePath, entries);
    }
}

}  // namespace kestrova
