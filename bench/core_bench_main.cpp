// The main() of the benchmarks without widgets that need an event loop (the simulated
// driver's clock delivers through it): one core application object and Google Benchmark
// over what the benchmark file registered.
#include <QCoreApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
