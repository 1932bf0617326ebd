#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools
    qt6-svg-dev
    desktop-file-utils
    libbenchmark-dev
    clang-format
    fonts-dejavu-core
    # The Debian packages and their checks in scripts/test.sh: CPack's DEB generator
    # computes dependencies with dpkg-shlibdeps; lintian, the AppStream validator and
    # bash-completion (for trying the runner's completion).
    dpkg-dev lintian appstream bash-completion
    # The runner's JSON against its schema in docs/ (tests/runner/validate_runner_json.py).
    python3 python3-jsonschema
)
for option in "$@"; do
    case "$option" in
        --gui)
            # Running the window itself needs the platform plugin's X libraries.
            packages+=(libqt6gui6 qt6-qpa-plugins)
            # The drops into other programs (tests/drops): an X server, the Xlib headers of
            # the second drop target, XTest pointer drags and the accessibility bus with its
            # client.
            packages+=(xvfb libx11-dev xdotool dbus-daemon at-spi2-core python3 python3-gi
                       gir1.2-atspi-2.0)
            ;;
        --clang | --fuzz)
            # clang, LLVM's linker and clang's sanitizer and libFuzzer runtimes: the
            # sanitizer tree of scripts/test.sh and the fuzz targets (scripts/fuzz.sh).
            # Only there: clang and its LLVM are the largest download of all, and building
            # or running the program does not need them.
            packages+=(clang lld libclang-rt-14-dev)
            ;;
        *)
            echo "install-deps.sh: unknown option $option (--gui, --clang, --fuzz)" >&2
            exit 2
            ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
fi
