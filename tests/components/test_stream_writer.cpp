#include "allocation_count.h"
#include "app_error.h"
#include "stream_writer.h"
#include "test_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace kestrova;
using kestrova::testing::AllocationCount;
using kestrova::testing::FlagsName;
using kestrova::testing::FlagsOf;
using kestrova::testing::IsTmpfs;
using kestrova::testing::ReadAll;
using kestrova::testing::RealDiskFolder;

namespace {

constexpr std::int32_t kOverlapped = StreamWriter::kFlagOverlapped;
constexpr std::int32_t kNoCache = StreamWriter::kFlagNoBuffering;
constexpr std::int32_t kWriteThrough = StreamWriter::kFlagWriteThrough;

QString SystemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A failed write or close of /dev/full: the file's name, then the system's text.
QString FullDeviceText() {
    return QStringLiteral("/dev/full: ") + SystemText(ENOSPC);
}

QString ShmBase() {
    return QStringLiteral("/dev/shm");
}

// Whether the file system under `path` (a file that may not exist) takes O_DIRECT.
bool AcceptsDirect(const QString& path, bool removeAfter) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_DIRECT, 0666);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    if (removeAfter) {
        ::unlink(name.constData());
    }
    return true;
}

std::int32_t ExpectedHonoured(std::int32_t flags, bool directAccepted) {
    return directAccepted ? flags : (flags & ~kNoCache);
}

// Empty when equal; otherwise where the two first differ (the data is too long to print).
QString Difference(const QByteArray& actual, const QByteArray& expected) {
    if (actual == expected) {
        return QString();
    }
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return QStringLiteral("sizes %1 / %2, first difference at byte %3")
        .arg(actual.size())
        .arg(expected.size())
        .arg(at);
}

// Threads of this process, the writer's included.
qsizetype ThreadCount() {
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

// Writes the mixed 20/40-byte blocks of the round trip, with contents that change from
// block to block so that a lost, doubled or reordered block shows; returns what went in.
QByteArray WriteMixedBlocks(StreamWriter& writer, bool singles, int blocks, int tailBytes) {
    QByteArray handedIn;
    std::int16_t counts[20];
    float volts[10];
    std::int32_t previousCount = 0;
    for (int block = 0; block <= blocks; ++block) {
        const bool tail = block == blocks;
        const int bytes = tail ? tailBytes : (block % 3 == 1 ? 40 : 20);
        const char* first = nullptr;
        if (singles) {
            for (int i = 0; i < 10; ++i) {
                volts[i] =
                    static_cast<float>(block) * 0.5f + static_cast<float>(i) * 0.03125f - 100.0f;
            }
            writer.WriteSingles(volts, bytes);
            first = reinterpret_cast<const char*>(volts);
        } else {
            for (int i = 0; i < 20; ++i) {
                counts[i] = static_cast<std::int16_t>(block * 37 - i * 1001);
            }
            writer.WriteInt16s(counts, bytes);
            first = reinterpret_cast<const char*>(counts);
        }
        handedIn.append(first, bytes);
        // Never more than was handed in, and never going back.
        const std::int32_t count = writer.BytesWritten();
        if (count < previousCount || count > handedIn.size()) {
            return QByteArray("<BytesWritten out of range>");
        }
        previousCount = count;
    }
    return handedIn;
}

}  // namespace

class TestStreamWriter : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(!RealDiskFolder().isEmpty(), "no directory on a real disk for the data files");
        QVERIFY(!IsTmpfs(RealDiskFolder()));
    }

    // The run builds 0xE8000080 by adding INT32_MIN last; reading back anything else
    // would make its checked addition overflow and fail the start.
    void flagsReadBack_data() {
        QTest::addColumn<std::int32_t>("flags");
        QTest::newRow("0") << std::int32_t{0};
        QTest::newRow("normal 128") << std::int32_t{128};
        QTest::newRow("overlapped 0x40000080") << std::int32_t{0x40000080};
        QTest::newRow("all four 0xE8000080") << static_cast<std::int32_t>(0xE8000080u);
        QTest::newRow("INT32_MIN") << std::int32_t{INT32_MIN};
        QTest::newRow("-1") << std::int32_t{-1};
    }
    void flagsReadBack() {
        QFETCH(std::int32_t, flags);
        StreamWriter writer;
        QCOMPARE(writer.Flags(), 0);
        writer.SetFlags(flags);
        QCOMPARE(writer.Flags(), flags);
        QCOMPARE(static_cast<std::int32_t>(0xE8000080u), -402653056);
    }

    // The file must be exactly the concatenation of the blocks, whatever the flags do on
    // the way (queue, staging, O_DIRECT tail at close).
    void roundTrip_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<std::int32_t>("flags");
        QTest::addColumn<bool>("singles");
        for (int mask = 0; mask < 16; ++mask) {
            const std::int32_t flags = FlagsOf(mask);
            for (const bool singles : {false, true}) {
                const QString name = QStringLiteral("disk/%1/%2")
                                         .arg(singles ? "singles" : "int16s", FlagsName(flags));
                QTest::newRow(qPrintable(name)) << RealDiskFolder() << flags << singles;
            }
        }
        for (int mask = 0; mask < 16; ++mask) {
            const std::int32_t flags = FlagsOf(mask);
            const QString name = QStringLiteral("tmpfs/int16s/%1").arg(FlagsName(flags));
            QTest::newRow(qPrintable(name)) << ShmBase() << flags << false;
        }
    }
    void roundTrip() {
        QFETCH(QString, base);
        QFETCH(std::int32_t, flags);
        QFETCH(bool, singles);
        QTemporaryDir dir(base + QStringLiteral("/kestrova-stream-XXXXXX"));
        QVERIFY(dir.isValid());
        const bool directAccepted = AcceptsDirect(dir.filePath("probe"), true);
        const QString path = dir.filePath(QStringLiteral("vantor.dat"));

        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(path);
        QCOMPARE(writer.BytesWritten(), 0);
        QCOMPARE(writer.HonouredFlags(), ExpectedHonoured(flags, directAccepted));
        // About 24 KB: five 4 KiB boundaries, and an odd tail that no block size divides.
        const QByteArray handedIn = WriteMixedBlocks(writer, singles, 900, 7);
        QVERIFY(handedIn.size() > 5 * 4096);
        QCOMPARE(handedIn.size() % 2, 1);
        writer.CloseFile();
        QCOMPARE(writer.HonouredFlags(), 0);

        const QByteArray onDisk = ReadAll(path);
        QVERIFY2(onDisk == handedIn, qPrintable(Difference(onDisk, handedIn)));
        QCOMPARE(writer.BytesWritten(), static_cast<std::int32_t>(QFileInfo(path).size()));
        QCOMPARE(writer.Flags(), flags);
    }

    // Blocks larger than the overlapped queue and the no-cache staging buffer go in
    // pieces; none may be lost or doubled at the seams.
    void largeBlocksRoundTrip_data() {
        QTest::addColumn<std::int32_t>("flags");
        for (const int mask : {0, 1, 2, 3, 15}) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << FlagsOf(mask);
        }
    }
    void largeBlocksRoundTrip() {
        QFETCH(std::int32_t, flags);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("large.dat"));
        const auto queue = static_cast<std::int32_t>(StreamWriter::kQueueBytes);
        std::vector<std::int16_t> source(static_cast<std::size_t>(queue) + 8192);
        for (std::size_t i = 0; i < source.size(); ++i) {
            source[i] = static_cast<std::int16_t>(i * 7919 + i / 65536);
        }

        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(path);
        QByteArray handedIn;
        std::size_t offset = 0;
        for (const std::int32_t size : {queue + 4097, 3, 65536, 1 << 20, queue - 1, 40, 40000, 20,
                                        40000, 20, 65536, 40, 32768, 4096}) {
            const std::int16_t* first = source.data() + offset;
            writer.WriteInt16s(first, size);
            handedIn.append(reinterpret_cast<const char*>(first), size);
            offset = (offset + 4099) % 8192;
        }
        writer.CloseFile();
        const QByteArray onDisk = ReadAll(path);
        QVERIFY2(onDisk == handedIn, qPrintable(Difference(onDisk, handedIn)));
        QCOMPARE(writer.BytesWritten(), handedIn.size());
    }

    // Where the file system refuses O_DIRECT at open (tmpfs before Linux 6.6, character
    // devices), the writer drops it for that file and goes on writing.
    void noCacheFallsBackWhereRefused_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("isDevice");
        QTest::newRow("/dev/null") << QStringLiteral("/dev/null") << true;
        QTest::newRow("tmpfs /dev/shm") << ShmBase() << false;
    }
    void noCacheFallsBackWhereRefused() {
        QFETCH(QString, target);
        QFETCH(bool, isDevice);
        QTemporaryDir dir(ShmBase() + QStringLiteral("/kestrova-stream-XXXXXX"));
        QVERIFY(dir.isValid());
        const QString path = isDevice ? target : dir.filePath(QStringLiteral("shm.dat"));
        const bool directAccepted = AcceptsDirect(path, !isDevice);
        if (isDevice) {
            QVERIFY2(!directAccepted, "character devices refuse O_DIRECT");
        }
        for (const int mask : {2, 3, 15}) {
            const std::int32_t flags = FlagsOf(mask);
            StreamWriter writer;
            writer.SetFlags(flags);
            writer.OpenFile(path);
            QCOMPARE(writer.HonouredFlags() & kNoCache, directAccepted ? kNoCache : 0);
            QCOMPARE(writer.HonouredFlags() & kOverlapped, flags & kOverlapped);
            const QByteArray handedIn = WriteMixedBlocks(writer, true, 300, 5);
            writer.CloseFile();
            QCOMPARE(writer.BytesWritten(), handedIn.size());
            if (!isDevice) {
                QCOMPARE(ReadAll(path), handedIn);
            }
            QCOMPARE(writer.Flags(), flags);  // the request stays as written
        }
    }

    // /dev/full refuses every write with ENOSPC: the caller must see the system's own
    // text after the file's name (the text alone does not say which disk is full), at
    // the call when writing synchronously.
    void deviceFullSynchronous_data() {
        QTest::addColumn<std::int32_t>("flags");
        for (const int mask : {0, 2, 4, 8, 14}) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << FlagsOf(mask);
        }
    }
    void deviceFullSynchronous() {
        QFETCH(std::int32_t, flags);
        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(QStringLiteral("/dev/full"));
        // O_DIRECT is dropped on the device, so even 40 bytes must reach the write call.
        std::int16_t counts[20] = {};
        const QString raised = ErrorTextOf([&] { writer.WriteInt16s(counts, 40); });
        QCOMPARE(raised, FullDeviceText());
        QCOMPARE(raised, QStringLiteral("/dev/full: No space left on device"));
        QCOMPARE(writer.BytesWritten(), 0);
        // The failure sticks: nothing is written after a lost block.
        const float volts[10] = {};
        QCOMPARE(ErrorTextOf([&] { writer.WriteSingles(volts, 40); }), FullDeviceText());
        // Already raised at the call, so closing does not raise it again.
        QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
        QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
    }

    // Overlapped: the write returns before the device fails; the error comes at close.
    void deviceFullOverlappedAtClose_data() {
        QTest::addColumn<std::int32_t>("flags");
        for (const int mask : {1, 3, 9, 15}) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << FlagsOf(mask);
        }
    }
    void deviceFullOverlappedAtClose() {
        QFETCH(std::int32_t, flags);
        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(QStringLiteral("/dev/full"));
        std::int16_t counts[20] = {};
        QVERIFY(ErrorTextOf([&] { writer.WriteInt16s(counts, 40); }).isNull());
        QCOMPARE(ErrorTextOf([&] { writer.CloseFile(); }), FullDeviceText());
        QCOMPARE(writer.BytesWritten(), 0);
        QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
        // The writer is whole again: the next file works.
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        writer.OpenFile(dir.filePath(QStringLiteral("after.dat")));
        writer.WriteInt16s(counts, 40);
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 40);
    }

    // Overlapped: once the writer thread has failed, the next call raises the error, and
    // close then does not raise it a second time.
    void deviceFullOverlappedAtNextCall() {
        StreamWriter writer;
        writer.SetFlags(FlagsOf(1 | 8));
        writer.OpenFile(QStringLiteral("/dev/full"));
        std::vector<std::int16_t> block(4096);
        QString raised;
        QDeadlineTimer deadline(10000);
        while (raised.isNull() && !deadline.hasExpired()) {
            raised = ErrorTextOf([&] { writer.WriteInt16s(block.data(), 8192); });
            QTest::qSleep(1);
        }
        QVERIFY2(!raised.isNull(), "the failure never reached a later call");
        QCOMPARE(raised, FullDeviceText());
        QCOMPARE(ErrorTextOf([&] { writer.WriteInt16s(block.data(), 2); }), FullDeviceText());
        QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
        QCOMPARE(writer.BytesWritten(), 0);
    }

    // A call waiting for queue space must wake up when the writer thread fails instead of
    // waiting for ever. (Write-through, because a large block to a page-cache file would
    // skip the empty queue.)
    void overlappedFailureWakesWaitingCall() {
        StreamWriter writer;
        writer.SetFlags(FlagsOf(1 | 8));
        writer.OpenFile(QStringLiteral("/dev/full"));
        std::vector<std::int16_t> block(static_cast<std::size_t>(StreamWriter::kQueueBytes));
        const auto bytes = static_cast<std::int32_t>(2 * StreamWriter::kQueueBytes);
        QCOMPARE(ErrorTextOf([&] { writer.WriteInt16s(block.data(), bytes); }), FullDeviceText());
        QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
    }

    void openFailureCarriesSystemText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("error");
        QTest::newRow("missing folder")
            << QStringLiteral("/nonexistent-kestrova/vantor.dat") << ENOENT;
        QTest::newRow("a directory") << QStringLiteral("/") << EISDIR;
        QTest::newRow("empty name") << QString() << ENOENT;
    }
    void openFailureCarriesSystemText() {
        QFETCH(QString, name);
        QFETCH(int, error);
        for (const int mask : {0, 1, 15}) {
            StreamWriter writer;
            writer.SetFlags(FlagsOf(mask));
            const QString raised = ErrorTextOf([&] { writer.OpenFile(name); });
            QVERIFY2(raised.contains(SystemText(error)), qPrintable(raised));
            QCOMPARE(writer.HonouredFlags(), 0);
            QVERIFY(ErrorTextOf([&] { writer.CloseFile(); }).isNull());
            // Writing with no file open is an error too, not a crash.
            std::int16_t counts[1] = {};
            QCOMPARE(ErrorTextOf([&] { writer.WriteInt16s(counts, 2); }), SystemText(EBADF));
        }
    }

    void invalidByteCountRaises() {
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        StreamWriter writer;
        writer.OpenFile(dir.filePath(QStringLiteral("bad.dat")));
        std::int16_t counts[1] = {};
        QCOMPARE(ErrorTextOf([&] { writer.WriteInt16s(counts, -2); }), SystemText(EINVAL));
        QVERIFY(ErrorTextOf([&] { writer.WriteInt16s(counts, 0); }).isNull());
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 0);
    }

    // Start truncates the data file (the file chooser warns about it): an old, longer
    // file must not leave its end behind the new data.
    void openTruncatesAndRestartsCount_data() {
        QTest::addColumn<std::int32_t>("flags");
        for (const int mask : {0, 1, 2, 15}) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << FlagsOf(mask);
        }
    }
    void openTruncatesAndRestartsCount() {
        QFETCH(std::int32_t, flags);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("old.dat"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(path);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(writer.BytesWritten(), 0);
        const std::int16_t counts[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        writer.WriteInt16s(counts, 20);
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 20);  // kept after close, for the final figures
        QCOMPARE(ReadAll(path), QByteArray(reinterpret_cast<const char*>(counts), 20));

        writer.OpenFile(path);
        QCOMPARE(writer.BytesWritten(), 0);
        QCOMPARE(QFileInfo(path).size(), 0);
        writer.WriteInt16s(counts, 6);
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 6);
        QCOMPARE(ReadAll(path), QByteArray(reinterpret_cast<const char*>(counts), 6));
    }

    // A second OpenFile without CloseFile finishes the first file completely.
    void openClosesPreviousFile() {
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        StreamWriter writer;
        writer.SetFlags(FlagsOf(1 | 2));
        writer.OpenFile(dir.filePath(QStringLiteral("a.dat")));
        const QByteArray first = WriteMixedBlocks(writer, false, 250, 3);
        writer.OpenFile(dir.filePath(QStringLiteral("b.dat")));
        QCOMPARE(writer.BytesWritten(), 0);
        const QByteArray second = WriteMixedBlocks(writer, true, 10, 1);
        writer.CloseFile();
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("a.dat"))), first);
        QCOMPARE(ReadAll(dir.filePath(QStringLiteral("b.dat"))), second);
    }

    // StopRun closes the file also when no run ever opened it.
    void closeWithoutOpenIsHarmless() {
        StreamWriter writer;
        writer.CloseFile();
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 0);
        QCOMPARE(writer.HonouredFlags(), 0);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        writer.SetFlags(FlagsOf(15));
        writer.OpenFile(dir.filePath(QStringLiteral("c.dat")));
        writer.CloseFile();
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 0);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("c.dat"))).size(), 0);
    }

    // With O_DIRECT only whole blocks can reach the file before close; BytesWritten says
    // what reached it, not what was handed in.
    void noCacheCountsWhatReachedTheFile() {
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("direct.dat"));
        const bool directAccepted = AcceptsDirect(dir.filePath(QStringLiteral("probe")), true);
        StreamWriter writer;
        writer.SetFlags(FlagsOf(2));
        writer.OpenFile(path);
        QCOMPARE(writer.HonouredFlags() & kNoCache, directAccepted ? kNoCache : 0);
        std::vector<std::int16_t> counts(2100, 3);
        writer.WriteInt16s(counts.data(), 40);
        QCOMPARE(writer.BytesWritten(), directAccepted ? 0 : 40);
        writer.WriteInt16s(counts.data(), 4100);
        QCOMPARE(writer.BytesWritten(), directAccepted ? 4096 : 4140);
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), 4140);
        QCOMPARE(QFileInfo(path).size(), 4140);
    }

    // Overlapped: the call that queues a small block does not wake the writer thread, which
    // finds the block by itself; it reaches the file with no further call.
    void queuedBlockReachesTheFileUnprompted_data() {
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("bytes");
        QTest::newRow("page cache") << 1 << 100;
        QTest::newRow("write-through") << (1 | 8) << 4000;
        QTest::newRow("no-cache, whole blocks") << (1 | 2) << 8192;
    }
    void queuedBlockReachesTheFileUnprompted() {
        QFETCH(int, flags);
        QFETCH(int, bytes);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        StreamWriter writer;
        writer.SetFlags(FlagsOf(flags));
        writer.OpenFile(dir.filePath(QStringLiteral("queued.dat")));
        std::vector<std::int16_t> block(static_cast<std::size_t>(bytes / 2), 7);
        writer.WriteInt16s(block.data(), bytes);
        QTRY_COMPARE(writer.BytesWritten(), bytes);
        writer.CloseFile();
        QCOMPARE(writer.BytesWritten(), bytes);
    }

    // The writer thread exists only while an overlapped file is open; constructing a
    // writer (or a fake derived from it) starts nothing.
    void threadOnlyWhileOverlappedFileOpen() {
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        const int before = ThreadCount();
        auto writer = std::make_unique<StreamWriter>();
        QCOMPARE(ThreadCount(), before);
        writer->OpenFile(dir.filePath(QStringLiteral("sync.dat")));
        QCOMPARE(ThreadCount(), before);
        writer->SetFlags(FlagsOf(1));
        writer->OpenFile(dir.filePath(QStringLiteral("overlapped.dat")));
        QCOMPARE(ThreadCount(), before + 1);
        writer->CloseFile();
        QTRY_COMPARE(ThreadCount(), before);
        writer->OpenFile(dir.filePath(QStringLiteral("overlapped.dat")));
        writer.reset();
        QTRY_COMPARE(ThreadCount(), before);
    }

    // Destroying the writer with a file open writes everything queued or staged.
    void destructorFinishesTheFile() {
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("dtor.dat"));
        QByteArray handedIn;
        {
            StreamWriter writer;
            writer.SetFlags(FlagsOf(1 | 2 | 4));
            writer.OpenFile(path);
            handedIn = WriteMixedBlocks(writer, true, 400, 9);
        }
        QCOMPARE(ReadAll(path), handedIn);
        {
            StreamWriter writer;  // an error at that close is swallowed
            writer.SetFlags(FlagsOf(1));
            writer.OpenFile(QStringLiteral("/dev/full"));
            const std::int16_t counts[2] = {};
            writer.WriteInt16s(counts, 4);
        }
    }

    // No allocation in the write calls once the file is open, also when the queue is full
    // and a block is larger than the queue or the staging buffer.
    void writesDoNotAllocate_data() {
        QTest::addColumn<std::int32_t>("flags");
        for (const int mask : {0, 1, 2, 3, 4, 5, 8, 10, 13, 15}) {
            QTest::newRow(qPrintable(FlagsName(FlagsOf(mask)))) << FlagsOf(mask);
        }
    }
    void writesDoNotAllocate() {
        QFETCH(std::int32_t, flags);
        QTemporaryDir dir(RealDiskFolder() + QStringLiteral("/kestrova-stream-XXXXXX"));
        const QString path = dir.filePath(QStringLiteral("alloc.dat"));
        const auto queue = static_cast<std::int32_t>(StreamWriter::kQueueBytes);
        std::vector<std::int16_t> big(static_cast<std::size_t>(queue) + 8);
        std::vector<float> volts(16384, 1.5f);
        const bool writeThrough = (flags & kWriteThrough) != 0 && !(flags & kOverlapped);
        const int smallBlocks = writeThrough ? 200 : 3000;
        std::int64_t handedIn = 0;

        StreamWriter writer;
        writer.SetFlags(flags);
        writer.OpenFile(path);
        AllocationCount count;
        for (int i = 0; i < smallBlocks; ++i) {
            writer.WriteInt16s(big.data(), 20);
            writer.WriteSingles(volts.data(), 40);
            handedIn += 60;
            (void)writer.BytesWritten();
        }
        writer.WriteSingles(volts.data(), 65536);
        writer.WriteInt16s(big.data(), 2 * queue - 1);  // more than the queue holds
        writer.WriteInt16s(big.data(), 2 * queue + 3);
        handedIn += 65536 + 4 * static_cast<std::int64_t>(queue) + 2;
        const long allocations = count.Now();
        writer.CloseFile();
        QCOMPARE(allocations, 0L);
        QCOMPARE(static_cast<std::int64_t>(writer.BytesWritten()), handedIn);
        QCOMPARE(QFileInfo(path).size(), handedIn);
    }

    // BytesWritten is 32-bit: past 2 GiB it must fail loudly rather than wrap into a
    // negative byte count and a nonsense disk rate.
    void bytesWrittenBeyond32BitsRaises() {
        StreamWriter writer;
        writer.OpenFile(QStringLiteral("/dev/null"));
        std::vector<std::int16_t> block(1 << 19);  // 1 MiB
        for (int i = 0; i < 2047; ++i) {
            writer.WriteInt16s(block.data(), 1 << 20);
        }
        QCOMPARE(writer.BytesWritten(), 2047 << 20);
        writer.WriteInt16s(block.data(), 1 << 20);
        QCOMPARE(ErrorTextOf([&] { writer.BytesWritten(); }), QStringLiteral("Overflow"));
        writer.CloseFile();
        writer.OpenFile(QStringLiteral("/dev/null"));
        QCOMPARE(writer.BytesWritten(), 0);
    }
};

QTEST_APPLESS_MAIN(TestStreamWriter)
#include "test_stream_writer.moc"
