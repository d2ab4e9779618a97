#!/usr/bin/env bash
# Runs the scripted run to its end and hands its report to the judge.
#
#   drive_run.sh offscreen|x11 PENLOFT JUDGE EXPECTED
#
# offscreen: Qt's offscreen platform on a 1,600 x 1,000 screen (its default 800 x 600 is smaller
# than the window). x11: a real X server of its own under xvfb-run. The run's files stay in a
# temporary folder that is removed afterwards; the examples are found beside the program.
# PENLOFT_TEST_SLOWDOWN multiplies the run's time limit (a ThreadSanitizer build sets it).
set -euo pipefail

mode=$1 penloft=$2 judge=$3 expected=$4
if [ "$mode" = x11 ] && [ -z "${DRIVE_RUN_X11_DISPLAY:-}" ]; then
  export DRIVE_RUN_X11_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1600x1000x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TMPDIR=$work XDG_RUNTIME_DIR=$work
case $mode in
  offscreen)
    printf '{"screens": [{"name": "drive", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}\n' >"$work/screen.json"
    export QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json"
    ;;
  x11) export QT_QPA_PLATFORM=xcb ;;
  *) echo "drive run: unknown mode $mode" >&2; exit 2 ;;
esac

started=$SECONDS
status=0
timeout $((240 * ${PENLOFT_TEST_SLOWDOWN:-1})) "$penloft" --drive >"$work/report" 2>"$work/stderr" || status=$?
echo "drive run ($mode): exit $status after $((SECONDS - started)) s"
if ! python3 "$judge" "$expected" "$work/report" "$work/stderr" "$status"; then
  sed 's/^/  stderr: /' "$work/stderr" >&2
  exit 1
fi
