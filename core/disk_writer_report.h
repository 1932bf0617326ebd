#pragma once

#include "stream_writer.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kestrova {

/// Whether the disk kept up with a run's overlapped writes.
enum class DiskKeptUp {
    NotJudged,  ///< no write went through the writer thread (synchronous writes, or none)
    Yes,
    No,
};

/// The answer and, in words, why.
struct DiskJudgement {
    DiskKeptUp keptUp = DiskKeptUp::NotJudged;
    QString reason;
};

/// The share of the time the file was open that the writer thread may spend in writes
/// for the disk to count as keeping up: a disk busy nearly all the time falls behind as
/// soon as the run lasts longer or the rate rises, before its queue shows it.
inline constexpr double kDiskBusyLimit = 0.9;

/// The disk kept up with the writer thread when all three hold: the queue never filled
/// (no pass waited for the disk), its high-water mark stayed at or below half its size
/// (a stall as long again would still have been absorbed), and the writer thread spent
/// less than kDiskBusyLimit of the time the file was open in writes. A single write slower
/// than the buffer period is no fault by itself: the thread then gathers the buffers that
/// came meanwhile into its next write, and the queue is there to absorb exactly that.
/// Numbers in the reason in `locale`.
DiskJudgement JudgeDisk(const WriterFigures& figures, const QLocale& locale = QLocale::c());

/// The lines that report the disk's own side of a run that streamed to disk: the writer
/// thread's time per write (p50, p99, max) and how busy it was, the queue's high-water
/// mark against its size, and whether the disk kept up. Numbers in `locale` (the runner
/// passes QLocale::c()).
QStringList DiskWriterLines(const WriterFigures& figures, const QLocale& locale);

/// The tool tip of the "Disk write time:" value after a run that streamed to disk: what
/// that figure times, then DiskWriterLines.
QString DiskWriteTimeToolTip(const WriterFigures& figures, const QLocale& locale);

}  // namespace kestrova
