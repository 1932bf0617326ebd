#!/usr/bin/env bash
# Installs what is missing, checks the formatting (a difference fails), builds everything
# with warnings as errors and runs the whole test suite; then builds and runs the same
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer. Ends with CTest's
# summary and the time each phase took (the budget in README.md).
set -euo pipefail
cd "$(dirname "$0")/.."

timings=()
phase_start=$SECONDS
# phase_done <name>: records how long the phase since the last call took.
phase_done() {
    timings+=("$(printf '%-28s %4d s' "$1" $((SECONDS - phase_start)))")
    phase_start=$SECONDS
}
report_timings() {
    echo "== Time per phase"
    printf '%s\n' "${timings[@]}"
    printf '%-28s %4d s\n' "total" "$SECONDS"
}
trap report_timings EXIT

# --gui: the drops into other programs run under a real X server, in CI too. --clang: the
# sanitizer tree is built with clang.
./scripts/install-deps.sh --gui --clang
phase_done "packages"
jobs=$(nproc)
# Both trees are built once from clean here: line tables are all a failing test's
# backtrace needs, and each library compiles in a few batches.
fast_build=(-DKESTROVA_DEBUG_INFO=lines -DKESTROVA_UNITY_BUILD=ON)

echo "== Format (clang-format, the committed .clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
phase_done "format"

echo "== Build and test (g++, RelWithDebInfo, warnings as errors)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_WERROR=ON \
    "${fast_build[@]}" >/dev/null
cmake --build build -j "$jobs"
phase_done "build"
(cd build && ctest --output-on-failure -j "$jobs")
phase_done "tests"

echo "== Install into a scratch prefix and check the desktop entry"
prefix=$(mktemp -d)
cmake --install build --prefix "$prefix" >/dev/null
desktop-file-validate "$prefix/share/applications/kestrova-simulator.desktop"
test -f "$prefix/share/kestrova-simulator/Torvane.hlp"
rm -rf "$prefix"
phase_done "install check"

# --- Debian packages: build them, check them, run the programs unpacked from them ---
echo "== Debian packages (CPack), lintian, AppStream entry, unpacked programs, completion"
rm -rf build/packages
(cd build && cpack -G DEB >/dev/null)
lintian --fail-on error --tag-display-limit 0 build/packages/*.deb
scratch=$(mktemp -d)
for deb in build/packages/*.deb; do
    dpkg -x "$deb" "$scratch"
done
appstreamcli validate --no-net "$scratch"/usr/share/metainfo/org.kestrova.simulator.metainfo.xml
desktop-file-validate "$scratch/usr/share/applications/kestrova-simulator.desktop"
"$scratch/usr/bin/kestrova-run" --version | grep -qx "kestrova-run $(cat build/packaging/version)"
"$scratch/usr/bin/kestrova-run" --help | grep -q -- "--SampleNumber=10"
"$scratch/usr/bin/kestrova-simulator" --version | grep -qx "kestrova-simulator $(cat build/packaging/version)"
# The manual pages format without a warning; the completion completes a key.
for page in "$scratch"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || { echo "$page: $warnings"; exit 1; }
done
completed=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(kestrova-run --Sampl) COMP_CWORD=1 COMP_LINE="kestrova-run --Sampl" COMP_POINT=20
    _kestrova_run kestrova-run --Sampl kestrova-run
    echo "${COMPREPLY[*]}"' _ "$scratch/usr/share/bash-completion/completions/kestrova-run")
[[ $completed == "--SampleNumber= --SamplingRate= --SampleOverhead=" ]] ||
    { echo "completion of --Sampl gave: $completed"; exit 1; }
rm -rf "$scratch"
phase_done "Debian packages and checks"
# --- end of the Debian packages ---

# The sanitizer tree is built with clang: the sanitizers' own compiler, whose warnings are
# a second opinion beside g++'s in the tree above, and which builds this tree in about
# half of g++'s time on two cores.
echo "== Build and test (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_WERROR=ON \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DKESTROVA_SANITIZE=ON -DKESTROVA_BUILD_BENCH=OFF "${fast_build[@]}" >/dev/null
cmake --build build-asan -j "$jobs"
phase_done "build (sanitizers)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")
phase_done "tests (sanitizers)"
