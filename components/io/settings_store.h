#pragma once

#include <QList>
#include <QString>

#include <memory>

class QSettings;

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
    virtual ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    /// The stored text of section/key, or defaultText when the key is absent. A key that
    /// is present with an empty text gives the empty text. Never raises: an unreadable
    /// file reads as an empty one.
    virtual QString Read(const QString& section, const QString& key, const QString& defaultText);

    /// Lets the following reads share one parse of the file: the first Read after
    /// BeginRead parses it, the others until EndRead answer from that parse. A whole
    /// record then costs one parse instead of one per key (a large file took a third of a
    /// second per key). Outside such a pair every Read parses the file as it is then.
    virtual void BeginRead();
    /// Drops the parse kept since BeginRead.
    virtual void EndRead() noexcept;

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

protected:
    /// Parses the file as it is now: the one place the store reads it, once per Read
    /// outside BeginRead/EndRead and once per such pair.
    virtual std::unique_ptr<QSettings> Parse() const;

private:
    QString m_filePath;
    bool m_batching = false;
    QList<Entry> m_batch;
    bool m_reading = false;               // between BeginRead and EndRead
    std::unique_ptr<QSettings> m_parsed;  // the parse the reads share, once made
};

}  // namespace kestrova
