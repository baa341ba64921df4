#!/bin/sh
# usage: run-demo.sh BUILD_DIR [--tcp | --ble] [--gui] [--lang en|ru]
# Starts the simulated instrument (on COM5 of the build's Wine prefix, or with --tcp on a loopback
# port; --ble needs none, the simulated Bluetooth LE sensor sits beside the demo), runs
# ostrand-demo.exe against it under Wine and stops the instrument again. With --gui the dialogs show on
# the harness's Xvfb and their pictures go to BUILD_DIR/screenshots/demo. The Wine environment
# (prefix, wineserver, Xvfb) must be set up: `BUILD_DIR/wine-env.sh setup`.
set -eu
build="$(cd "$1" && pwd)"
shift
here="$(cd "$(dirname "$0")" && pwd)"
link=serial
gui=""
demo_args=""
while [ $# -gt 0 ]; do
    case "$1" in
    --tcp) link=tcp ;;
    --ble) link=ble ;;
    --gui) gui=1 ;;
    --lang) demo_args="$demo_args --lang ${2:?--lang needs a language}"; shift ;;
    *) echo "usage: run-demo.sh BUILD_DIR [--tcp | --ble] [--gui] [--lang en|ru]" >&2; exit 2 ;;
    esac
    shift
done

ready="$(mktemp)"
trap 'rm -f "$ready"' EXIT
instrument=""
case "$link" in
tcp)
    python3 "$here/instrument/instrument.py" --tcp 0 --timeout 20 >"$ready" 2>/dev/null &
    instrument=$!
    ;;
serial)
    python3 "$here/instrument/instrument.py" --prefix "$build/wine/prefix" --port COM5 --timeout 20 \
        >"$ready" 2>/dev/null &
    instrument=$!
    ;;
esac
if [ -n "$instrument" ]; then
    i=0
    while ! grep -q READY "$ready" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    where=$(sed -n 's/^READY //p' "$ready")
    if [ "$link" = tcp ]; then
        demo_args="--tcp $where $demo_args"
    else
        demo_args="--port $where $demo_args"
    fi
else
    demo_args="--ble $demo_args"
fi
if [ -n "$gui" ]; then
    shots="$build/screenshots/demo"
    rm -rf "$shots"
    mkdir -p "$shots"
    # The pictures are read from the screen: always the harness's Xvfb, never the user's display.
    unset DISPLAY
    demo_args="$demo_args --gui --screenshots Z:$(printf '%s' "$shots" | tr / '\\')"
fi

status=0
# shellcheck disable=SC2086 # the arguments hold no blanks but the folder, which has none in a build tree
"$build/wine-env.sh" run "$build/bin/demo/ostrand-demo.exe" $demo_args || status=$?
if [ -n "$instrument" ]; then
    kill "$instrument" 2>/dev/null || true
    wait "$instrument" 2>/dev/null || true
fi
exit $status
