#include "settings_store.h"

#include "app_error.h"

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

// One write through a fresh QSettings object: its status() is sticky for the object's
// whole life, so only a fresh object tells whether this very write reached the file.
QSettings::Status WriteOnce(const QString& path, const QString& section, const QString& key,
                            const QString& text) {
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(section);
    settings.setValue(key, text);
    settings.endGroup();
    settings.sync();
    return settings.status();
}

}  // namespace

SettingsStore::SettingsStore() : m_filePath(UserSettingsPath()) {}

SettingsStore::SettingsStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString SettingsStore::Read(const QString& section, const QString& key,
                            const QString& defaultText) {
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(section);
    if (!settings.contains(key)) {
        return defaultText;
    }
    return TextOf(settings.value(key));
}

void SettingsStore::Write(const QString& section, const QString& key, const QString& text) {
    QSettings::Status status = WriteOnce(m_filePath, section, key, text);
    if (status == QSettings::FormatError) {
        // A FormatError comes from reading the old file (a damaged line), not from the
        // write: QSettings still rewrites the file, which repairs it. It can, however,
        // hide a failed write in the same sync, so write once more; that second status
        // is about the write alone.
        status = WriteOnce(m_filePath, section, key, text);
    }
    if (status != QSettings::NoError) {
        throw AppError(QStringLiteral("Cannot write the setting %1/%2 to \"%3\": %4")
                           .arg(section, key, m_filePath,
                                status == QSettings::AccessError
                                    ? QStringLiteral("the file or its folder is not writable")
                                    : QStringLiteral("the file is damaged")));
    }
}

}  // namespace kestrova
