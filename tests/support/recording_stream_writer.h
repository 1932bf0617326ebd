#pragma once

#include "app_error.h"
#include "stream_writer.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace kestrova::testing {

/// A StreamWriter that touches no file: it logs every call ("SetFlags -402653056",
/// "OpenFile vantor.dat", "WriteInt16s 20", "CloseFile"), keeps the bytes handed in, and
/// can be told to fail a write or the open with a text.
class RecordingStreamWriter : public StreamWriter {
public:
    std::int32_t Flags() const override { return m_recordedFlags; }
    void SetFlags(std::int32_t flags) override {
        log.append(QStringLiteral("SetFlags %1").arg(flags));
        m_recordedFlags = flags;
    }
    void OpenFile(const QString& name) override {
        log.append(QStringLiteral("OpenFile ") + name);
        if (!openFailure.isEmpty()) {
            throw AppError(openFailure);
        }
        if (createsFiles) {
            QFile(name).open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        isOpen = true;
        bytes.clear();
    }
    void WriteInt16s(const std::int16_t* first, std::int32_t byteCount) override {
        Append("WriteInt16s", first, byteCount);
    }
    void WriteSingles(const float* first, std::int32_t byteCount) override {
        Append("WriteSingles", first, byteCount);
    }
    std::int32_t BytesWritten() const override { return static_cast<std::int32_t>(bytes.size()); }
    std::int64_t TotalBytesWritten() const override { return extraBytes + bytes.size(); }
    void CloseFile() override {
        log.append(QStringLiteral("CloseFile"));
        isOpen = false;
    }
    WriterFigures FiguresOfWriter() const override { return figures; }

    QStringList log;
    QByteArray bytes;
    QString openFailure;
    QString writeFailure;
    bool isOpen = false;
    bool createsFiles = false;    ///< OpenFile creates or truncates the named file, as for real
    std::int64_t extraBytes = 0;  ///< pretends that much more reached the file
    WriterFigures figures;        ///< what FiguresOfWriter answers

private:
    void Append(const char* what, const void* first, std::int32_t byteCount) {
        log.append(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(byteCount));
        if (!writeFailure.isEmpty()) {
            throw AppError(writeFailure);
        }
        bytes.append(static_cast<const char*>(first), byteCount);
    }

    std::int32_t m_recordedFlags = 0;
};

}  // namespace kestrova::testing
