#!/usr/bin/env bash
# The program on an X server of its own, as a desktop starts it: `penloft FILE` twice leaves one
# program with one window on FILE, a later start with another file opens it in that program,
# and a second program (another session's) on the locked file opens a copy and never writes
# the file.
#
#   single_instance_x11.sh PENLOFT EXAMPLE
set -euo pipefail

penloft=$(realpath "$1")
example=$(realpath "$2")
if [ -z "${SINGLE_INSTANCE_DISPLAY:-}" ]; then
  export SINGLE_INSTANCE_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1400x900x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb PENLOFT_UPDATE_SERVER=http://127.0.0.1:9

x11_name="single instance x11" x11_seconds=90 x11_subject=penloft
# shellcheck source=/dev/null
source "$(dirname "$0")/../../x11_session.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
cp "$example" "$work/Orchard.penloft.json"
cp "$example" "$work/Other.penloft.json"

windows_of() { xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort -u; }
names_of() { for w in $(windows_of "$1"); do xdotool getwindowname "$w"; done | sort; }
wait_windows() { # pid count
  until [ "$(windows_of "$1" | wc -l)" -eq "$2" ]; do
    kill -0 "$1" 2>/dev/null || fail "the program ended while waiting for $2 windows"
    ((SECONDS < deadline)) || fail "timed out waiting for $2 windows; it has: $(names_of "$1" | tr '\n' ',')"
    sleep 0.1
  done
}

"$penloft" "$work/Orchard.penloft.json" 2>"$work/stderr" &
pid=$!
wait_windows "$pid" 1
[ -e "$work/.Orchard.penloft.json.lock" ] || fail "no lock beside the open document"

# The same file again: the running program takes it, and this start ends at once.
(cd "$work" && timeout $((20 * slowdown)) "$penloft" Orchard.penloft.json 2>"$work/second.stderr") ||
  fail "the second start did not end by itself"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the first program ended"
wait_windows "$pid" 1
names_of "$pid" | grep -qx 'Orchard.penloft.json — Penloft' || fail "the window is not on the file: $(names_of "$pid")"
echo "a second 'penloft FILE' left one program with one window on FILE"

# Another file: a window of its own in the same program.
timeout $((20 * slowdown)) "$penloft" "$work/Other.penloft.json" 2>>"$work/second.stderr" ||
  fail "the third start did not end by itself"
wait_windows "$pid" 2
names_of "$pid" | grep -qx 'Other.penloft.json — Penloft' || fail "the other file has no window: $(names_of "$pid")"
echo "another file opened in a window of the running program"

# Another session's program (its own runtime folder) finds the file locked: a copy, and the
# file on disk is never written, also after typing and the pause that saves a document.
before=$(md5sum <"$work/Orchard.penloft.json")
mkdir -p "$work/run2" && chmod 700 "$work/run2"
XDG_RUNTIME_DIR=$work/run2 "$penloft" "$work/Orchard.penloft.json" 2>"$work/other.stderr" &
other=$!
wait_windows "$other" 1
names_of "$other" | grep -qx 'Orchard (copy) — Penloft' || fail "the second program's window is not a copy: $(names_of "$other")"
window=$(windows_of "$other" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
xdotool type --window "$window" "typed in the copy"
sleep 2
[ "$(md5sum <"$work/Orchard.penloft.json")" = "$before" ] || fail "the second program wrote the locked file"
if [ -n "${SINGLE_INSTANCE_SHOT:-}" ]; then
  python3 -c "from PIL import ImageGrab; ImageGrab.grab(xdisplay='$DISPLAY').save('$SINGLE_INSTANCE_SHOT')" ||
    echo "no picture taken"
fi
kill "$other"
wait "$other" 2>/dev/null || true
echo "a second program on the locked file opened a copy and did not write the file"
