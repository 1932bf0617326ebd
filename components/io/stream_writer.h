#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace kestrova {

/// What the writer thread of an overlapped file met: its own time per write system call
/// (the disk's latency, which the caller's hand-over to the queue does not show), how
/// busy it was, and how full its queue got. Times in nanoseconds, sizes in bytes. All
/// zero for a file written without the writer thread.
struct WriterFigures {
    bool overlapped = false;      ///< the file had a writer thread
    std::int64_t writes = 0;      ///< write calls the writer thread made
    std::int64_t bytes = 0;       ///< bytes those calls wrote
    double p50Ns = 0.0;           ///< time per write, median
    double p99Ns = 0.0;           ///< time per write, 99th percentile
    std::int64_t maxNs = 0;       ///< the longest write
    std::int64_t busyNs = 0;      ///< all the writes together
    std::int64_t openNs = 0;      ///< how long the file was open (so far)
    std::int64_t queueBytes = 0;  ///< the queue's size
    std::int64_t highWater = 0;   ///< the most bytes waiting in the queue at once
    std::int64_t fullWaits = 0;   ///< writes that found the queue full and waited for room
    std::int64_t passedBy = 0;    ///< large page-cache blocks written at the call instead
};

/// The file-streaming component: appends blocks of samples to one data file, exactly as
/// they lie in memory, honouring the four file-open flag bits of the settings with
/// POSIX calls (O_DIRECT, O_DSYNC, posix_fadvise, one writer thread for overlapped
/// writes). Sizes and counts are bytes. One instance per Run, which owns it (handed in
/// through RunParts) and calls it on the user-interface thread only; the writer thread
/// exists only while an overlapped file is open. Every failure of a file raises an AppError
/// whose description is the file's name and the system's own text. The operations are
/// virtual so that tests can put a recording fake in its place; constructing one opens
/// nothing and starts nothing.
class StreamWriter {
public:
    /// Flag bits, as the caller builds them in signed 32-bit arithmetic.
    static constexpr std::int32_t kFlagNormal = 0x00000080;          ///< no effect
    static constexpr std::int32_t kFlagOverlapped = 0x40000000;      ///< writer thread, queue
    static constexpr std::int32_t kFlagNoBuffering = 0x20000000;     ///< O_DIRECT
    static constexpr std::int32_t kFlagSequentialScan = 0x08000000;  ///< FADV_SEQUENTIAL
    static constexpr std::int32_t kFlagWriteThrough = INT32_MIN;     ///< O_DSYNC (0x80000000)

    /// Bytes the overlapped queue holds before a write has to wait for the writer thread.
    static constexpr std::int64_t kQueueBytes = 4 << 20;

    /// Whether overlapped writes are offered on this platform: the writer thread they need
    /// is always available with POSIX threads.
    static bool OffersOverlappedWrites() { return true; }

    StreamWriter();
    virtual ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    /// The flags for the next OpenFile; reads back exactly the value last written (0 at
    /// first). Bits other than the four above are kept but have no effect.
    virtual std::int32_t Flags() const;
    virtual void SetFlags(std::int32_t flags);

    /// Creates or truncates the file `name` and opens it for appending with the current
    /// flags; BytesWritten restarts at 0. A file still open is closed first (and an error
    /// that its close raises is raised here, without opening the new file). A flag the
    /// file system refuses is dropped for this file (see HonouredFlags). Never waits: a
    /// named pipe or a socket is refused with a clear text. A regular file is locked for
    /// as long as it is open here; a file that another open holds locked is refused and
    /// left untouched (devices are not locked). Raises with the name and the system's
    /// text (or ours) when the file cannot be opened.
    virtual void OpenFile(const QString& name);

    /// Append `byteCount` bytes from `first` (any count, also odd ones). Never allocate.
    /// Overlapped: the block is queued for the writer thread (waiting while the queue is
    /// full), which finds it within a millisecond without being woken; a block of 32 KiB
    /// or more for a page-cache file (neither no-cache nor write-through) is written at
    /// the call when the queue is empty, because there the write is only a copy into the
    /// page cache and the queue would add a second one.
    /// Raises when no file is open, when the write fails, or, in overlapped mode, when an
    /// earlier queued write failed. After a failure every further write raises the same
    /// error and writes nothing, so that the file never gets a hole or a reordering. A
    /// direct write that the file system refuses drops O_DIRECT for this file and goes on.
    virtual void WriteInt16s(const std::int16_t* first, std::int32_t byteCount);
    virtual void WriteSingles(const float* first, std::int32_t byteCount);

    /// Bytes that have reached the file since OpenFile (queued or staged bytes not yet
    /// written are not counted); after CloseFile, the final count until the next
    /// OpenFile. Raises "Overflow" once the count no longer fits in 32 bits.
    virtual std::int32_t BytesWritten() const;
    /// The same count in 64 bits, for callers that must not stop a long streaming run
    /// once 2 GB have been written.
    virtual std::int64_t TotalBytesWritten() const;

    /// Writes whatever is queued or staged, closes the file and ends the writer thread.
    /// Does nothing when no file is open. Releases everything even when it fails; raises
    /// a failure that was not yet raised by a write (an overlapped write's error, the
    /// last block's write, the close itself).
    virtual void CloseFile();

    /// The flag bits in effect for the open file: Flags() without the bits the file
    /// system refused; 0 when no file is open. Lets tests and diagnostics see a fallback.
    virtual std::int32_t HonouredFlags() const;

    /// The writer thread's figures of the open file, so far, or of the last file closed
    /// (until the next OpenFile). The writer thread counts them as it writes; reading them
    /// here while it runs is safe (each figure is read whole, the set may be a write apart).
    virtual WriterFigures FiguresOfWriter() const;

private:
    class OpenStream;

    void Append(const void* first, std::int32_t byteCount);
    /// Closes the open stream, if any; returns the errno of a failure not yet raised.
    int CloseStream() noexcept;

    std::int32_t m_flags = 0;
    std::int64_t m_bytesAtClose = 0;       // BytesWritten while no file is open
    WriterFigures m_figuresAtClose;        // FiguresOfWriter while no file is open
    std::unique_ptr<OpenStream> m_stream;  // null while no file is open
    QString m_name;                        // the open file's name, for its errors
};

}  // namespace kestrova
