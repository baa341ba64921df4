#!/bin/sh
# Draws the same anti-aliased discs and lines with cairo on the host and with the library under Wine,
# and prints both throughputs with their ratio.
#   bench/run_drawing_vs_cairo.sh [BUILD_DIR]     (default: build; needs libcairo2-dev and pkg-config)
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
pkg-config --exists cairo || { echo "cairo is missing (apt-get install libcairo2-dev pkg-config)" >&2; exit 1; }
mkdir -p "$build/bench-host"
gcc -O2 -std=c11 -o "$build/bench-host/cairo_drawing" "$here/cairo_drawing.c" $(pkg-config --cflags --libs cairo)
figures="$("$build/bench-host/cairo_drawing")"
echo "$figures" | sed 's/^/cairo: /'
OSTRAND_BENCH_CAIRO="$(echo "$figures" | tr "\n" " ")" "$build/wine-env.sh" run "$build/bin/ostrand-bench.exe" "drawing:"
