#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a while, one at
# a time at low priority. New inputs land in build-fuzz/corpus/<name>; with --merge the
# ones that add coverage are merged into the committed corpus fuzz/corpus/<name>.
#   scripts/fuzz.sh [--merge] [seconds per target, default 600] [target...]
# Targets: settings_text number_format drivers_ini (all when none is named).
set -euo pipefail
cd "$(dirname "$0")/.."

merge=0
if [[ "${1:-}" == "--merge" ]]; then
    merge=1
    shift
fi
seconds=${1:-600}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
    targets=(settings_text number_format drivers_ini)
fi

./scripts/install-deps.sh --fuzz
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKESTROVA_FUZZ=ON \
    -DKESTROVA_BUILD_TESTS=OFF -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for name in "${targets[@]}"; do
    work=build-fuzz/corpus/$name
    mkdir -p "$work" build-fuzz/crashes
    echo "== fuzz_$name for ${seconds}s"
    nice -n 15 "build-fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="build-fuzz/crashes/$name-" -print_final_stats=1 \
        "$work" "fuzz/corpus/$name"
    if ((merge)); then
        "build-fuzz/fuzz/fuzz_$name" -merge=1 "fuzz/corpus/$name" "$work"
    fi
done
