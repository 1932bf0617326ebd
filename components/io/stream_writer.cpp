#include "stream_writer.h"

#include "app_error.h"
#include "file_lock.h"
#include "numeric.h"
#include "perf_counter.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrova {

namespace {

// O_DIRECT wants buffer address, file offset and length in multiples of the device's
// logical block; 4096 covers every block size in use.
constexpr std::size_t kAlignment = 4096;
// Sync no-cache staging: a block up to about this size still goes out in one system call.
constexpr std::size_t kStagingBytes = std::size_t{1} << 20;
// The writer thread writes at most this much per system call, so that the queue space of
// the first part frees up while the rest is still being written.
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 20;
constexpr std::size_t kQueueBytes = static_cast<std::size_t>(StreamWriter::kQueueBytes);
// Overlapped page-cache writes of blocks this large skip the queue when it is empty: the
// write call's fixed cost is small beside the copy, and queueing would add a second copy
// and a dependency on the writer thread getting a CPU (which costs several times the plain
// write on a busy machine).
constexpr std::size_t kPassThroughBytes = std::size_t{32} << 10;
// The writer thread looks for queued blocks on its own this often when it has nothing to
// write. Waking a parked thread costs the waking thread a system call and, on a virtual
// machine, from a few to tens of microseconds (an interrupt to an idle processor): a pass
// hands its block over by copying and publishing it, and leaves the thread to find it.
constexpr auto kWriterLookInterval = std::chrono::milliseconds(1);
// A block that leaves this much waiting wakes a parked writer thread at once all the
// same: at rates that fill the queue within a few looks, the wake-up is the lesser cost.
constexpr std::size_t kWakeBytes = kQueueBytes / 4;
static_assert(kQueueBytes % kAlignment == 0 && kMaxWriteBytes % kAlignment == 0);
static_assert(kStagingBytes % kAlignment == 0 && kStagingBytes >= 2 * kAlignment);

// strerror_r comes in two flavours; either way we end up with the text.
[[maybe_unused]] const char* ErrorText(int /*xsiResult*/, const char* buffer) {
    return buffer;
}
[[maybe_unused]] const char* ErrorText(const char* gnuResult, const char* /*buffer*/) {
    return gnuResult;
}

QString SystemText(int error) {
    char buffer[256] = {};
    return QString::fromLocal8Bit(ErrorText(strerror_r(error, buffer, sizeof buffer), buffer));
}

QString NotAFileText() {
    return QStringLiteral(
        "a named pipe or socket cannot take the data; choose a regular file or a device");
}

QString InUseText() {
    return QStringLiteral(
        "the file is in use by another run of the program; choose another data file");
}

[[noreturn]] void RaiseSystemError(int error) {
    throw AppError(SystemText(error));
}

// A failure of the file `name`: "No space left on device" alone leaves the user to guess
// which file (and which disk) is full.
[[noreturn]] void RaiseFileError(const QString& name, int error) {
    throw AppError(QStringLiteral("%1: %2").arg(name, SystemText(error)));
}

struct FreeDeleter {
    void operator()(char* memory) const noexcept { std::free(memory); }
};
using AlignedBytes = std::unique_ptr<char[], FreeDeleter>;

AlignedBytes AllocateAligned(std::size_t size) {
    void* memory = nullptr;
    if (const int error = posix_memalign(&memory, kAlignment, size)) {
        RaiseSystemError(error);
    }
    // Touch every page now, so that the page faults fall in OpenFile and not in the first
    // timed writes of a run.
    std::memset(memory, 0, size);
    return AlignedBytes(static_cast<char*>(memory));
}

// Some file systems take O_DIRECT at open and then refuse the direct write itself with
// EINVAL. Then O_DIRECT is switched off for this file and the write is tried again: the
// flag is only a request, and the run must go on without it. True when it was switched off.
bool DropDirectAfterRefusal(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && (flags & O_DIRECT) != 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0;
}

// Writes all of `iov` (at most two pieces), continuing short writes and interrupted calls.
// Returns 0 or the errno of the failure; `written` tells how much reached the file.
// `directDropped` is set when a refused direct write made it switch O_DIRECT off.
int WriteFully(int fd, iovec* iov, int count, std::size_t& written,
               std::atomic<bool>& directDropped) {
    written = 0;
    while (count > 0) {
        const ssize_t result =
            count == 1 ? ::write(fd, iov[0].iov_base, iov[0].iov_len) : ::writev(fd, iov, count);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EINVAL && DropDirectAfterRefusal(fd)) {
                directDropped.store(true, std::memory_order_relaxed);
                continue;
            }
            return errno;
        }
        if (result == 0) {
            return EIO;  // a write that makes no progress would loop for ever
        }
        written += static_cast<std::size_t>(result);
        auto left = static_cast<std::size_t>(result);
        while (count > 0 && left >= iov[0].iov_len) {
            left -= iov[0].iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov[0].iov_base = static_cast<char*>(iov[0].iov_base) + left;
            iov[0].iov_len -= left;
        }
    }
    return 0;
}

int WriteFully(int fd, const char* data, std::size_t size, std::size_t& written,
               std::atomic<bool>& directDropped) {
    iovec piece{const_cast<char*>(data), size};
    return WriteFully(fd, &piece, 1, written, directDropped);
}

std::int64_t MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

/// One open file and what writing it needs: the staging buffer (synchronous no-cache),
/// or the queue and the writer thread (overlapped). Created by OpenFile, finished and
/// destroyed by CloseFile; everything but the writer loop runs on the caller's thread.
class StreamWriter::OpenStream {
public:
    OpenStream(int fd, bool direct, bool dsync, bool overlapped, std::int32_t honouredFlags)
        : m_fd(fd),
          m_direct(direct),
          m_overlapped(overlapped),
          m_passLargeBlocks(overlapped && !direct && !dsync),
          m_honoured(honouredFlags),
          m_openedNs(MonotonicNs()) {
        if (m_overlapped) {
            m_queue = AllocateAligned(kQueueBytes);
            // Last, so that the thread sees every member initialised.
            m_thread = std::thread([this] { WriterLoop(); });
            // The first write must not find a thread that has not yet run, or one that holds
            // the queue's lock while it waits for a processor on its way to its first wait.
            std::unique_lock lock(m_mutex);
            m_spaceFree.wait(lock, [this] { return m_writerStarted; });
        } else if (m_direct) {
            m_staging = AllocateAligned(kStagingBytes);
        }
    }

    ~OpenStream() { Finish(); }
    OpenStream(const OpenStream&) = delete;
    OpenStream& operator=(const OpenStream&) = delete;

    std::int32_t Honoured() const {
        return m_directDropped.load(std::memory_order_relaxed) ? m_honoured & ~kFlagNoBuffering
                                                               : m_honoured;
    }
    std::int64_t BytesWritten() const { return m_bytesWritten.load(std::memory_order_relaxed); }

    /// The writer thread's figures so far; any thread.
    WriterFigures Figures() const {
        WriterFigures figures;
        if (!m_overlapped) {
            return figures;
        }
        figures.overlapped = true;
        figures.writes = m_writeTimes.Count();
        figures.bytes = m_writerBytes.load(std::memory_order_relaxed);
        figures.p50Ns = m_writeTimes.PercentileNanos(0.50);
        figures.p99Ns = m_writeTimes.PercentileNanos(0.99);
        figures.maxNs = m_writeTimes.MaxNanos();
        figures.busyNs = m_writeTimes.SumNanos();
        const std::int64_t closed = m_closedNs.load(std::memory_order_relaxed);
        figures.openNs = (closed != 0 ? closed : MonotonicNs()) - m_openedNs;
        figures.queueBytes = static_cast<std::int64_t>(kQueueBytes);
        figures.highWater = m_highWater.load(std::memory_order_relaxed);
        figures.fullWaits = m_fullWaits.load(std::memory_order_relaxed);
        figures.passedBy = m_passedBy.load(std::memory_order_relaxed);
        return figures;
    }

    /// Appends a block; returns 0 or the errno to raise. Never allocates.
    int Append(const char* data, std::size_t size) {
        if (m_failure != 0) {
            return m_failure;
        }
        if (size == 0) {
            return 0;
        }
        if (m_overlapped) {
            return Enqueue(data, size);
        }
        if (!m_direct) {
            std::size_t written = 0;
            const int error = WriteFully(m_fd, data, size, written, m_directDropped);
            m_bytesWritten.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
            return Fail(error);
        }
        return Stage(data, size);
    }

    /// Writes what is queued or staged, ends the writer thread and closes the file.
    /// Returns the errno of a failure that Append has not raised yet, or 0. Idempotent.
    int Finish() noexcept {
        if (m_fd < 0) {
            return 0;
        }
        if (m_thread.joinable()) {
            {
                std::lock_guard lock(m_mutex);
                m_stopping = true;
            }
            m_dataReady.notify_one();
            m_thread.join();
            m_closedNs.store(MonotonicNs(), std::memory_order_relaxed);
            // The thread has ended: its state is ours alone from here on.
            if (m_failure == 0 && m_threadError != 0) {
                m_failure = m_threadError;
            }
            if (m_failure == 0 && m_direct) {
                // The writer thread leaves the partial last block; it starts on a block
                // boundary, so it is one contiguous piece of the ring.
                const std::size_t at = m_taken % kQueueBytes;
                m_failure = WriteTail(m_queue.get() + at, m_queued - m_taken);
            }
        } else if (m_failure == 0 && m_direct) {
            m_failure = WriteTail(m_staging.get(), m_staged);
        }
        m_staged = 0;
        // Linux releases the descriptor even when close fails, so it is never retried.
        if (::close(m_fd) != 0 && m_failure == 0) {
            m_failure = errno;
        }
        m_fd = -1;
        m_queue.reset();
        m_staging.reset();
        const bool raised = m_failureRaised;
        m_failureRaised = true;
        return raised ? 0 : m_failure;
    }

private:
    int Fail(int error) {
        if (error != 0) {
            m_failure = error;
            m_failureRaised = true;
        }
        return error;
    }

    // Synchronous O_DIRECT: collect into the aligned staging buffer and write every whole
    // block at once, so that the data goes out as promptly as the alignment allows.
    int Stage(const char* data, std::size_t size) {
        while (size > 0) {
            const std::size_t take = std::min(size, kStagingBytes - m_staged);
            std::memcpy(m_staging.get() + m_staged, data, take);
            m_staged += take;
            data += take;
            size -= take;
            const std::size_t whole = m_staged / kAlignment * kAlignment;
            if (whole == 0) {
                continue;
            }
            std::size_t written = 0;
            const int error = WriteFully(m_fd, m_staging.get(), whole, written, m_directDropped);
            m_bytesWritten.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
            if (error != 0) {
                return Fail(error);
            }
            std::memmove(m_staging.get(), m_staging.get() + whole, m_staged - whole);
            m_staged -= whole;
        }
        return 0;
    }

    // The last, partial block of an O_DIRECT file: O_DIRECT cannot write it, so it is
    // switched off for this one write (Linux allows clearing it with F_SETFL).
    int WriteTail(const char* data, std::size_t size) {
        if (size == 0) {
            return 0;
        }
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags == -1 || ::fcntl(m_fd, F_SETFL, flags & ~O_DIRECT) == -1) {
            return errno;
        }
        std::size_t written = 0;
        const int error = WriteFully(m_fd, data, size, written, m_directDropped);
        m_bytesWritten.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
        return error;
    }

    // Caller side of the overlapped queue: copy into free ring space (waiting while there
    // is none), then publish. A block larger than the free space goes in pieces.
    int Enqueue(const char* data, std::size_t size) {
        if (m_passLargeBlocks && size >= kPassThroughBytes) {
            int threadError = 0;
            bool idle = false;
            {
                std::lock_guard lock(m_mutex);
                threadError = m_threadError;
                idle = m_queued == m_taken;
            }
            if (threadError != 0) {
                return Fail(threadError);
            }
            if (idle) {
                // Nothing queued and no write in flight, and the thread cannot start one
                // until this thread queues more: writing here keeps the order.
                m_passedBy.fetch_add(1, std::memory_order_relaxed);
                std::size_t written = 0;
                const int error = WriteFully(m_fd, data, size, written, m_directDropped);
                m_bytesWritten.fetch_add(static_cast<std::int64_t>(written),
                                         std::memory_order_relaxed);
                return Fail(error);
            }
        }
        bool waited = false;
        while (size > 0) {
            std::size_t space = 0;
            std::size_t at = 0;
            {
                std::unique_lock lock(m_mutex);
                const auto room = [this] {
                    return m_threadError != 0 || m_queued - m_taken < kQueueBytes;
                };
                if (!room() && !waited) {
                    // The disk fell behind far enough to hold up the caller: counted once
                    // per block, however many times the block waits.
                    waited = true;
                    m_fullWaits.fetch_add(1, std::memory_order_relaxed);
                }
                m_spaceFree.wait(lock, room);
                if (m_threadError != 0) {
                    const int error = m_threadError;
                    lock.unlock();
                    return Fail(error);
                }
                space = kQueueBytes - static_cast<std::size_t>(m_queued - m_taken);
                at = static_cast<std::size_t>(m_queued % kQueueBytes);
            }
            // [m_queued, m_taken + kQueueBytes) belongs to this thread until published.
            const std::size_t take = std::min(size, space);
            const std::size_t first = std::min(take, kQueueBytes - at);
            std::memcpy(m_queue.get() + at, data, first);
            std::memcpy(m_queue.get(), data + first, take - first);
            bool wake = false;
            {
                std::lock_guard lock(m_mutex);
                m_queued += take;
                const auto waiting = static_cast<std::int64_t>(m_queued - m_taken);
                if (waiting > m_highWater.load(std::memory_order_relaxed)) {
                    m_highWater.store(waiting, std::memory_order_relaxed);  // this thread only
                }
                // A parked writer thread finds small blocks by itself within
                // kWriterLookInterval; it is woken only when much is waiting.
                wake = m_writerWaiting && WritableLocked() >= kWakeBytes;
            }
            if (wake) {
                m_dataReady.notify_one();
            }
            data += take;
            size -= take;
        }
        return 0;
    }

    // Bytes the writer thread may write now (m_mutex held): O_DIRECT takes whole blocks
    // only; the partial last block is left for Finish.
    std::size_t WritableLocked() const {
        std::uint64_t ready = m_queued - m_taken;
        if (m_direct) {
            ready -= ready % kAlignment;
        }
        return static_cast<std::size_t>(std::min<std::uint64_t>(ready, kMaxWriteBytes));
    }

    // Writer thread: takes everything queued (up to kMaxWriteBytes) as one writev, so that
    // small blocks are gathered; stops at the first failure and leaves the rest unwritten.
    void WriterLoop() {
        // Finds the caller's blocks by itself (or is woken when many wait): as a batch
        // thread it takes a free processor or its fair share, but does not preempt the
        // caller in the middle of its work (the caller's pass is what the run measures).
        // Without the policy the thread simply runs as before.
        const sched_param normal{};
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &normal);
        std::unique_lock lock(m_mutex);
        // The opening thread waits for this; it wakes once the wait below lets the lock go.
        m_writerStarted = true;
        m_spaceFree.notify_all();
        for (;;) {
            m_writerWaiting = true;
            const auto ready = [this] { return m_stopping || WritableLocked() > 0; };
            while (!m_dataReady.wait_for(lock, kWriterLookInterval, ready)) {
            }
            m_writerWaiting = false;
            const std::size_t count = WritableLocked();
            if (count == 0) {
                return;  // stopping, and nothing (or only a partial block) left
            }
            const auto at = static_cast<std::size_t>(m_taken % kQueueBytes);
            lock.unlock();
            // [m_taken, m_taken + count) belongs to this thread until m_taken moves on.
            iovec pieces[2];
            const std::size_t first = std::min(count, kQueueBytes - at);
            pieces[0] = {m_queue.get() + at, first};
            pieces[1] = {m_queue.get(), count - first};
            std::size_t written = 0;
            // The disk's own time per write, which the caller's hand-over does not show.
            const std::int64_t began = MonotonicNs();
            const int error =
                WriteFully(m_fd, pieces, count > first ? 2 : 1, written, m_directDropped);
            m_writeTimes.Add(MonotonicNs() - began);
            m_writerBytes.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
            m_bytesWritten.fetch_add(static_cast<std::int64_t>(written), std::memory_order_relaxed);
            lock.lock();
            m_taken += written;
            if (error != 0) {
                m_threadError = error;
                m_spaceFree.notify_all();
                return;
            }
            m_spaceFree.notify_one();
        }
    }

    int m_fd;             // -1 once finished; fixed while the writer thread runs
    const bool m_direct;  // O_DIRECT is on
    const bool m_overlapped;
    const bool m_passLargeBlocks;  // overlapped page-cache file: large blocks may skip the queue
    const std::int32_t m_honoured;
    std::atomic<std::int64_t> m_bytesWritten{0};
    std::atomic<bool> m_directDropped{false};  // a refused direct write switched O_DIRECT off

    // The writer's figures: the writer thread adds the write times and its bytes, the
    // caller's thread the queue's marks; anyone reads them (FiguresOfWriter).
    const std::int64_t m_openedNs;
    std::atomic<std::int64_t> m_closedNs{0};  // once the writer thread has ended
    LatencyBuckets m_writeTimes;
    std::atomic<std::int64_t> m_writerBytes{0};
    std::atomic<std::int64_t> m_highWater{0};
    std::atomic<std::int64_t> m_fullWaits{0};
    std::atomic<std::int64_t> m_passedBy{0};

    // Caller's thread only.
    int m_failure = 0;             // errno of the first failure; later writes raise it again
    bool m_failureRaised = false;  // whether m_failure has been raised to the caller
    AlignedBytes m_staging;        // synchronous O_DIRECT only
    std::size_t m_staged = 0;      // bytes in m_staging, always < kAlignment between calls

    // Overlapped queue: a ring of kQueueBytes bytes; ring position = byte count % size.
    // The ring's bytes are owned by one thread at a time, as the two counters say.
    AlignedBytes m_queue;
    std::mutex m_mutex;
    std::condition_variable m_dataReady;  // writer thread waits; with m_mutex
    std::condition_variable m_spaceFree;  // caller waits for ring space; with m_mutex
    std::uint64_t m_queued = 0;           // guarded by m_mutex: bytes handed to the queue
    std::uint64_t m_taken = 0;            // guarded by m_mutex: bytes the thread is done with
    bool m_stopping = false;              // guarded by m_mutex: Finish wants the thread to end
    bool m_writerWaiting = false;         // guarded by m_mutex: thread waits on m_dataReady
    bool m_writerStarted = false;         // guarded by m_mutex: thread has reached its loop
    int m_threadError = 0;                // guarded by m_mutex: errno of the thread's failure
    std::thread m_thread;                 // last: started once everything above exists
};

StreamWriter::StreamWriter() = default;

StreamWriter::~StreamWriter() {
    CloseStream();
}

std::int32_t StreamWriter::Flags() const {
    return m_flags;
}

void StreamWriter::SetFlags(std::int32_t flags) {
    m_flags = flags;
}

void StreamWriter::OpenFile(const QString& name) {
    if (const int error = CloseStream()) {
        RaiseFileError(m_name, error);
    }
    m_bytesAtClose = 0;
    m_figuresAtClose = WriterFigures{};

    bool direct = (m_flags & kFlagNoBuffering) != 0;
    bool dsync = (m_flags & kFlagWriteThrough) != 0;
    bool sequential = (m_flags & kFlagSequentialScan) != 0;
    const bool overlapped = (m_flags & kFlagOverlapped) != 0;

    const QByteArray path = QFile::encodeName(name);
    const auto refuse = [&name](const QString& reason) {
        throw AppError(QStringLiteral("%1: %2").arg(name, reason));
    };
    // Opening a named pipe for writing waits for a reader, possibly for ever, and a socket
    // cannot be opened at all: neither can hold a data file, so say so before trying.
    struct stat before {};
    if (::stat(path.constData(), &before) == 0 &&
        (S_ISFIFO(before.st_mode) || S_ISSOCK(before.st_mode))) {
        refuse(NotAFileText());
    }
    int fd = -1;
    for (;;) {
        // No O_TRUNC here: a file that another run is writing must not be touched, so it
        // is truncated only once this open holds the lock. O_NONBLOCK keeps the open from
        // waiting should the name have turned into a pipe after the check above.
        const int openFlags = O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC |
                              (direct ? O_DIRECT : 0) | (dsync ? O_DSYNC : 0);
        fd = ::open(path.constData(), openFlags, 0666);
        if (fd >= 0) {
            break;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        // A flag the file system refuses is dropped for this file (O_DIRECT on some file
        // systems and devices); O_DIRECT is the usual culprit, so it goes first.
        if (error == EINVAL && direct) {
            direct = false;
            continue;
        }
        if (error == EINVAL && dsync) {
            dsync = false;
            continue;
        }
        refuse(error == ENXIO ? NotAFileText() : SystemText(error));
    }
    const auto fail = [&](const QString& reason) {
        ::close(fd);
        refuse(reason);
    };
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        fail(SystemText(errno));
    }
    if (S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode)) {
        fail(NotAFileText());
    }
    // Writes may wait as usual from here on (a character device such as a terminal).
    const int statusFlags = ::fcntl(fd, F_GETFL);
    if (statusFlags == -1 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) == -1) {
        fail(SystemText(errno));
    }
    if (S_ISREG(opened.st_mode)) {
        // One run per data file: a second copy of the program would otherwise truncate the
        // file under the first one's writer. Devices are shared freely (nothing to lose).
        if (TryLockWholeFile(fd) == LockResult::HeldElsewhere) {
            fail(InUseText());
        }
        while (::ftruncate(fd, 0) != 0) {
            if (errno != EINTR) {
                fail(SystemText(errno));
            }
        }
    }
    if (sequential && ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL) != 0) {
        sequential = false;  // only a hint: a file that takes none is written all the same
    }

    std::int32_t honoured = m_flags;
    if (!direct) {
        honoured &= ~kFlagNoBuffering;
    }
    if (!dsync) {
        honoured &= ~kFlagWriteThrough;
    }
    if (!sequential) {
        honoured &= ~kFlagSequentialScan;
    }
    try {
        m_stream = std::make_unique<OpenStream>(fd, direct, dsync, overlapped, honoured);
    } catch (const std::system_error& error) {  // the writer thread could not start
        ::close(fd);
        RaiseSystemError(error.code().value());
    } catch (...) {
        ::close(fd);
        throw;
    }
    m_name = name;
}

void StreamWriter::WriteInt16s(const std::int16_t* first, std::int32_t byteCount) {
    Append(first, byteCount);
}

void StreamWriter::WriteSingles(const float* first, std::int32_t byteCount) {
    Append(first, byteCount);
}

std::int32_t StreamWriter::BytesWritten() const {
    return ToInt32(TotalBytesWritten());
}

std::int64_t StreamWriter::TotalBytesWritten() const {
    return m_stream ? m_stream->BytesWritten() : m_bytesAtClose;
}

void StreamWriter::CloseFile() {
    if (const int error = CloseStream()) {
        RaiseFileError(m_name, error);
    }
}

std::int32_t StreamWriter::HonouredFlags() const {
    return m_stream ? m_stream->Honoured() : 0;
}

WriterFigures StreamWriter::FiguresOfWriter() const {
    return m_stream ? m_stream->Figures() : m_figuresAtClose;
}

void StreamWriter::Append(const void* first, std::int32_t byteCount) {
    if (!m_stream) {
        RaiseSystemError(EBADF);
    }
    if (byteCount < 0) {
        RaiseSystemError(EINVAL);
    }
    if (first == nullptr && byteCount > 0) {
        RaiseSystemError(EFAULT);
    }
    if (const int error = m_stream->Append(static_cast<const char*>(first),
                                           static_cast<std::size_t>(byteCount))) {
        RaiseFileError(m_name, error);
    }
}

int StreamWriter::CloseStream() noexcept {
    if (!m_stream) {
        return 0;
    }
    const int error = m_stream->Finish();
    m_bytesAtClose = m_stream->BytesWritten();
    m_figuresAtClose = m_stream->Figures();
    m_stream.reset();
    return error;
}

}  // namespace kestrova
