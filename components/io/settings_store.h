#pragma once

#include <QList>
#include <QString>

namespace kestrova {

/// The per-user settings store: texts kept by section and key in an INI file, by default
/// `$XDG_CONFIG_HOME/Kestrova/Kestrova Application Simulator.ini`. Every value is a text
/// in both directions; converting it is the caller's business. Owned by whoever loads or
/// saves settings (entry procedure, main window close); used on the user-interface thread.
/// Read and Write are virtual so that tests can record the order of the accesses.
class SettingsStore {
public:
    static constexpr const char* kOrganisation = "Kestrova";
    static constexpr const char* kApplication = "Kestrova Application Simulator";

    /// The user's own file in the configuration folder.
    SettingsStore();
    /// An explicit INI file (tests, tools).
    explicit SettingsStore(QString filePath);
    virtual ~SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The stored text of section/key, or defaultText when the key is absent. A key that
    /// is present with an empty text gives the empty text. Never raises: an unreadable
    /// file reads as an empty one.
    virtual QString Read(const QString& section, const QString& key, const QString& defaultText);

    /// Stores the text and writes it through to the file at once. Raises AppError when
    /// the file cannot be written. Between BeginBatch and EndBatch the text is only kept,
    /// and EndBatch writes them all.
    virtual void Write(const QString& section, const QString& key, const QString& text);

    /// Collects the following writes, so that a whole record costs one rewrite of the
    /// file instead of one per key (a large file would otherwise take seconds per key).
    virtual void BeginBatch();
    /// Writes what was collected since BeginBatch in one rewrite, in the order of the
    /// writes, and ends the batch. Raises AppError when the file cannot be written; the
    /// file as it was is then kept (the store replaces it only once it is fully written).
    virtual void EndBatch();

    const QString& FilePath() const noexcept { return m_filePath; }

    struct Entry {
        QString section;
        QString key;
        QString text;
    };

private:
    QString m_filePath;
    bool m_batching = false;
    QList<Entry> m_batch;
};

}  // namespace kestrova
