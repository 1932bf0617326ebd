#!/usr/bin/env bash
# Installs what is missing, checks the formatting (a difference fails), builds everything
# with warnings as errors and runs the whole test suite; then builds and runs the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer. Ends with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."

# --gui: the drops into other programs run under a real X server, in CI too.
./scripts/install-deps.sh --gui
jobs=$(nproc)

echo "== Format (clang-format, the committed .clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== Build and test (RelWithDebInfo, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs")

echo "== Install into a scratch prefix and check the desktop entry"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/kestrova-simulator.desktop"
test -f "$prefix/share/kestrova-simulator/Torvane.hlp"
rm -rf "$prefix"

echo "== Build and test (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_WERROR=ON \
    -DKESTROVA_SANITIZE=ON -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")
