#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Without a display it runs
# the headless runner instead: ten seconds with the stored settings.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
    echo "No display: running kestrova-run for ten seconds with the stored settings instead."
    ./scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target kestrova-run >/dev/null
    exec ./build/runner_app/kestrova-run --seconds=10 "$@"
fi

./scripts/install-deps.sh --gui
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kestrova-simulator
exec ./build/app/kestrova-simulator "$@"
