// Loading the 24 settings from a 20 MB settings file (a user's file that other tools have
// filled), beside the bare parse of the same file by the INI reader. Goal: the load costs
// one parse and no more, so that the window and the runner start without a wait.
//
// Run: build-dir/bench/bench_settings_store [google benchmark options]
// The file goes to $KESTROVA_BENCH_DIR (default /var/tmp).

#include "app_settings.h"
#include "bench_environment.h"
#include "settings_store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kFileBytes = 20'000'000;

/// A 20 MB file: a long section of other keys, then the program's own. Every pass takes
/// a fresh copy under a new name: the INI reader keeps what it parsed per file name, and a
/// program that starts finds nothing kept.
class LargeSettingsFile {
public:
    LargeSettingsFile()
        : m_dir(kestrova::bench::BenchDirectory() + QStringLiteral("/kestrova-settings-XXXXXX")) {
        m_text = "[Other]\n";
        m_text.reserve(kFileBytes + 100);
        for (int i = 0; m_text.size() < kFileBytes; ++i) {
            m_text += "Key" + QByteArray::number(i) + "=" + QByteArray(60, 'x') + "\n";
        }
        m_text += "[Properties]\nSampleNumber=250\nSamplingRate=1000\n";
    }

    /// A new copy of the file; empty when it cannot be written.
    QString FreshCopy() {
        QFile::remove(m_last);
        m_last = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_copies));
        QFile file(m_last);
        if (!file.open(QIODevice::WriteOnly) || file.write(m_text) != m_text.size()) {
            return QString();
        }
        return m_last;
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_text;
    QString m_last;
    int m_copies = 0;
};

LargeSettingsFile& File() {
    static LargeSettingsFile file;
    return file;
}

// The baseline: one parse of the file and one key read from it.
void BareParse(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = File().FreshCopy();
        state.ResumeTiming();
        if (path.isEmpty()) {
            state.SkipWithError("cannot write the settings file");
            break;
        }
        const QSettings settings(path, QSettings::IniFormat);
        benchmark::DoNotOptimize(settings.value(QStringLiteral("Properties/SampleNumber")));
    }
}
BENCHMARK(BareParse)->Unit(benchmark::kMillisecond)->Iterations(5);

// The program's load of all 24 settings through the store, as at a start.
void LoadSettings(benchmark::State& state) {
    kestrova::AppSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = File().FreshCopy();
        state.ResumeTiming();
        if (path.isEmpty()) {
            state.SkipWithError("cannot write the settings file");
            break;
        }
        kestrova::SettingsStore store(path);
        kestrova::LoadSettings(settings, store);
        benchmark::DoNotOptimize(settings.SampleNumber);
    }
    if (settings.SampleNumber != 250) {
        state.SkipWithError("the load did not find SampleNumber");
    }
}
BENCHMARK(LoadSettings)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
