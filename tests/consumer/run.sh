#!/bin/sh
# usage: run.sh BUILD_DIR CONSUMER_SOURCE TOOLCHAIN_FILE
# Installs the library, configures the consumer with nothing but the toolchain file and the install
# prefix, builds it and runs it from the install tree's bin/ under Wine.
set -eu
build="$1"
source="$2"
toolchain="$3"
work="$build/consumer"
rm -rf "$work"
cmake --install "$build" --prefix "$work/install" >/dev/null

# The version file: 0.x versions are compatible within the same minor version only.
cmake -DCONFIG_VERSION_FILE="$work/install/lib/cmake/ostrand/ostrandConfigVersion.cmake" \
    -P "$(dirname "$0")/version_check.cmake"

cmake -S "$source" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$work/install" >/dev/null
cmake --build "$work/build"

# The build machine's system headers must never reach the cross compiler.
if ninja -C "$work/build" -t commands consumer | grep -E -e '-(I|isystem) ?/usr/include( |$)'; then
    echo "the consumer's compile commands name /usr/include" >&2
    exit 1
fi

# A Windows user runs the program from the install tree's bin/, beside ostrand.dll and the runtime.
cp "$work/build/consumer.exe" "$work/install/bin/"
"$build/wine-env.sh" run "$work/install/bin/consumer.exe"
