// The data file where it is no plain file of ours: a named pipe or socket, a file that
// another run writes, a file system that refuses direct writes, a disk slower than the
// data. Each case here once hung the window, destroyed another run's data, stopped a run
// that could have gone on, or hid the disk's own latency behind the queue.
#include "app_error.h"
#include "stream_writer.h"
#include "test_files.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

using namespace kestrova;
using kestrova::testing::ReadAll;
using kestrova::testing::RealDiskFolder;

namespace {

// While set, every write to a descriptor with O_DIRECT fails with EINVAL: the answer of a
// file system that takes O_DIRECT at open and then refuses the direct write itself.
std::atomic<bool> g_refuseDirectWrites{false};
std::atomic<int> g_refusedWrites{0};
// While above 0, every write to a regular file first waits this long: a slow disk.
std::atomic<int> g_slowDiskMs{0};

void WaitLikeASlowDisk(int fd) {
    struct stat status {};
    const int ms = g_slowDiskMs.load();
    if (ms > 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

bool RefusedHere(int fd) {
    if (!g_refuseDirectWrites.load()) {
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_DIRECT) == 0) {
        return false;
    }
    ++g_refusedWrites;
    errno = EINVAL;
    return true;
}

}  // namespace

// This executable's own write and writev stand in for the C library's, so that the
// writer meets the refusal on a real file in a real directory.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (RefusedHere(fd)) {
        return -1;
    }
    WaitLikeASlowDisk(fd);
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" ssize_t writev(int fd, const struct iovec* pieces, int count) {
    if (RefusedHere(fd)) {
        return -1;
    }
    WaitLikeASlowDisk(fd);
    return ::syscall(SYS_writev, fd, pieces, count);
}

namespace {

constexpr std::int32_t kNormal = StreamWriter::kFlagNormal;
constexpr std::int32_t kOverlapped = StreamWriter::kFlagOverlapped;
constexpr std::int32_t kNoCache = StreamWriter::kFlagNoBuffering;

QByteArray Pattern(int size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed * 13) & 0xff);
    }
    return bytes;
}

void WriteBlocks(StreamWriter& writer, const QByteArray& bytes, int block) {
    for (qsizetype at = 0; at < bytes.size(); at += block) {
        const auto size = static_cast<std::int32_t>(qMin<qsizetype>(block, bytes.size() - at));
        writer.WriteInt16s(reinterpret_cast<const std::int16_t*>(bytes.constData() + at), size);
    }
}

}  // namespace

class TestStreamWriterFaults : public QObject {
    Q_OBJECT

private slots:
    // Opening a named pipe for writing waits for a reader, for ever when none comes; the
    // window would never answer again. A pipe or a socket is refused at once.
    void pipeOrSocketIsRefusedWithoutWaiting_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("named pipe, no reader") << "fifo";
        QTest::newRow("named pipe with a reader") << "fifo+reader";
        QTest::newRow("socket") << "socket";
    }
    void pipeOrSocketIsRefusedWithoutWaiting() {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        const QByteArray path = QFile::encodeName(name);
        int reader = -1;
        int socketFd = -1;
        if (kind.startsWith(QLatin1String("fifo"))) {
            QCOMPARE(::mkfifo(path.constData(), 0666), 0);
            if (kind.endsWith(QLatin1String("reader"))) {
                reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
                QVERIFY(reader >= 0);
            }
        } else {
            socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
            QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }
        // Should the open wait after all, a reader turns up after a while, so that the
        // test fails instead of hanging.
        std::atomic<bool> opened{false};
        std::thread rescue([&] {
            for (int i = 0; i < 50 && !opened.load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (!opened.load() && kind == QLatin1String("fifo")) {
                const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ::close(fd);
            }
        });
        StreamWriter writer;
        writer.SetFlags(kNormal | kOverlapped);
        QElapsedTimer clock;
        clock.start();
        const QString failure = ErrorTextOf([&] { writer.OpenFile(name); });
        const qint64 waitedMs = clock.elapsed();
        opened = true;
        rescue.join();
        ::close(reader);
        ::close(socketFd);
        QVERIFY2(waitedMs < 4000, qPrintable(QString::number(waitedMs)));
        QCOMPARE(failure, name + QStringLiteral(": a named pipe or socket cannot take the "
                                                "data; choose a regular file or a device"));
    }

    // Devices keep working as data files, and a device is shared by parallel writers.
    void devicesStillOpen_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("/dev/null") << "/dev/null";
        QTest::newRow("/dev/full") << "/dev/full";
    }
    void devicesStillOpen() {
        QFETCH(QString, device);
        StreamWriter first;
        StreamWriter second;
        first.SetFlags(kNormal);
        second.SetFlags(kNormal);
        first.OpenFile(device);
        second.OpenFile(device);  // not locked: a device has nothing to lose
        first.CloseFile();
        second.CloseFile();
    }

    // Two copies of the program on one data file: the second start must fail with a clear
    // text and leave the first run's file exactly as that run writes it.
    void fileInUseIsRefusedAndLeftAlone() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        StreamWriter first;
        first.SetFlags(kNormal);
        first.OpenFile(name);
        const QByteArray before = Pattern(1000, 1);
        WriteBlocks(first, before, 20);

        StreamWriter second;
        second.SetFlags(kNormal | kOverlapped);
        QCOMPARE(ErrorTextOf([&] { second.OpenFile(name); }),
                 name + QStringLiteral(": the file is in use by another run of the program; "
                                       "choose another data file"));
        QCOMPARE(ReadAll(name), before);  // not truncated

        const QByteArray after = Pattern(500, 2);
        WriteBlocks(first, after, 20);
        first.CloseFile();
        QCOMPARE(ReadAll(name), before + after);

        // Once the first run has closed it, the file is free again.
        second.OpenFile(name);
        QCOMPARE(QFileInfo(name).size(), 0);
        second.CloseFile();
    }

    // A file system that takes O_DIRECT at open but refuses the direct write: the flag is
    // dropped for this file and every byte still arrives, in order.
    void refusedDirectWriteDropsTheFlag_data() {
        QTest::addColumn<bool>("overlapped");
        QTest::newRow("synchronous") << false;
        QTest::newRow("overlapped") << true;
    }
    void refusedDirectWriteDropsTheFlag() {
        QFETCH(bool, overlapped);
        const QString base = RealDiskFolder();
        if (base.isEmpty()) {
            QSKIP("no folder here is on a disk: tmpfs takes unaligned direct writes");
        }
        QTemporaryDir dir(base + QStringLiteral("/direct-refused-XXXXXX"));
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        StreamWriter writer;
        writer.SetFlags(kNormal | kNoCache | (overlapped ? kOverlapped : 0));
        writer.OpenFile(name);
        if ((writer.HonouredFlags() & kNoCache) == 0) {
            QSKIP("this file system refuses O_DIRECT already at open");
        }
        g_refusedWrites = 0;
        g_refuseDirectWrites = true;
        const QByteArray data = Pattern(3 * 4096 + 1234, 3);
        const QString failure = ErrorTextOf([&] {
            WriteBlocks(writer, data, 40);
            writer.CloseFile();
        });
        g_refuseDirectWrites = false;
        QCOMPARE(failure, QString());
        QVERIFY(g_refusedWrites.load() >= 1);
        QCOMPARE(writer.TotalBytesWritten(), data.size());
        QCOMPARE(ReadAll(name), data);
    }

    // A disk slower than the data: the caller's hand-over stays quick until the queue is
    // full, so only the writer thread's own time per write and the queue's marks show it.
    void slowDiskShowsInTheWriterFigures() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        StreamWriter writer;
        writer.SetFlags(kNormal | kOverlapped);
        writer.OpenFile(name);
        g_slowDiskMs = 20;
        // 8 MiB in blocks below the size that may skip the queue: twice the queue.
        const QByteArray data = Pattern(8 << 20, 5);
        WriteBlocks(writer, data, 16 << 10);
        const WriterFigures during = writer.FiguresOfWriter();
        g_slowDiskMs = 0;
        writer.CloseFile();
        const WriterFigures after = writer.FiguresOfWriter();
        for (const WriterFigures& figures : {during, after}) {
            QVERIFY(figures.overlapped);
            QCOMPARE(figures.queueBytes, StreamWriter::kQueueBytes);
            QCOMPARE(figures.highWater, StreamWriter::kQueueBytes);
            QVERIFY(figures.fullWaits >= 1);
            QVERIFY2(figures.maxNs >= 20'000'000, qPrintable(QString::number(figures.maxNs)));
            QVERIFY(figures.busyNs >= 20'000'000 && figures.busyNs <= figures.openNs);
            QCOMPARE(figures.passedBy, 0);
        }
        // The writes still queued went out at the close, and are counted there.
        QVERIFY(after.writes > during.writes);
        QCOMPARE(after.bytes, data.size());
        QVERIFY(after.p99Ns >= 19'000'000.0);
        QCOMPARE(ReadAll(name), data);
    }

    // A disk that keeps up: the queue never fills; the figures stay readable after the
    // close and start again at the next open; a file without the writer thread has none.
    void quickDiskAndSynchronousFiles() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        StreamWriter writer;
        writer.SetFlags(kNormal | kOverlapped);
        writer.OpenFile(name);
        WriteBlocks(writer, Pattern(20'000, 6), 2'000);
        writer.CloseFile();
        const WriterFigures figures = writer.FiguresOfWriter();
        QVERIFY(figures.overlapped);
        QVERIFY(figures.writes >= 1 && figures.writes <= 10);
        QCOMPARE(figures.bytes, 20'000);
        QVERIFY(figures.highWater >= 2'000 && figures.highWater <= 20'000);
        QCOMPARE(figures.fullWaits, 0);
        QVERIFY(figures.p50Ns > 0.0 && figures.p50Ns <= figures.p99Ns);
        QVERIFY(figures.p99Ns <= static_cast<double>(figures.maxNs));
        QVERIFY(figures.openNs > 0);

        writer.SetFlags(kNormal);
        writer.OpenFile(name);
        QVERIFY(!writer.FiguresOfWriter().overlapped);
        WriteBlocks(writer, Pattern(4'000, 7), 2'000);
        writer.CloseFile();
        const WriterFigures synchronous = writer.FiguresOfWriter();
        QVERIFY(!synchronous.overlapped);
        QCOMPARE(synchronous.writes, 0);
        QCOMPARE(synchronous.highWater, 0);
    }

    void honouredFlagsShowTheDrop() {
        const QString base = RealDiskFolder();
        if (base.isEmpty()) {
            QSKIP("no file system here takes O_DIRECT and refuses its writes");
        }
        QTemporaryDir dir(base + QStringLiteral("/direct-refused-XXXXXX"));
        const QString name = dir.filePath(QStringLiteral("vantor.dat"));
        StreamWriter writer;
        writer.SetFlags(kNormal | kNoCache);
        writer.OpenFile(name);
        if ((writer.HonouredFlags() & kNoCache) == 0) {
            QSKIP("no file system here takes O_DIRECT and refuses its writes");
        }
        g_refuseDirectWrites = true;
        WriteBlocks(writer, Pattern(4096, 4), 4096);
        g_refuseDirectWrites = false;
        QCOMPARE(writer.HonouredFlags(), kNormal);
        writer.CloseFile();
    }
};

QTEST_GUILESS_MAIN(TestStreamWriterFaults)
#include "test_stream_writer_faults.moc"
