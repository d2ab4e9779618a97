#!/usr/bin/env bash
# The CPU a document window takes at rest: the program's clock ticks (user and system, from
# /proc/<pid>/stat) and its main thread's wakes over a quiet spell, first with the window
# focused once the caret's blink has stopped, then with another window focused. Run under an X display, with the program and
# optionally a document to open:
#
#   xvfb-run -a -s "-screen 0 1400x900x24" bench/idle_ticks.sh build-release/bin/penloft [document]
#
# IDLE_SECONDS sets the spell (60 by default), IDLE_SETTLE the wait before it (12 s by default:
# the blink stops after ten seconds without a move).
set -euo pipefail
program=$1
shift
seconds=${IDLE_SECONDS:-60}
settle=${IDLE_SETTLE:-12}
work=$(mktemp -d)
pid=
other=
finish() {
  [ -n "$other" ] && kill "$other" 2>/dev/null || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/config" "$work/data"
echo '{"show_welcome": false, "telemetry": false, "check_for_updates": false}' >"$work/config/settings.json"
PENLOFT_CONFIG_DIR="$work/config" XDG_DATA_HOME="$work/data" QT_QPA_PLATFORM=xcb \
  "$program" "$@" >"$work/out" 2>"$work/err" &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)

ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# A timer that fires for nothing costs less than a tick; the main thread's wakes show it.
wakes() { awk '/ctxt_switches/ { n += $2 } END { print n }' "/proc/$pid/task/$pid/status"; }
spell() {
  local before after woken
  before=$(ticks)
  woken=$(wakes)
  sleep "$seconds"
  after=$(ticks)
  echo "$1: $((after - before)) ticks, $(($(wakes) - woken)) main-thread wakes in ${seconds} s"
}

xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep "$settle"
spell "focused, after the blink"
xmessage -geometry +0+0 "another window" &
other=$!
other_window=$(timeout 20 xdotool search --sync --onlyvisible --class Xmessage | head -n 1)
xdotool windowfocus "$other_window"
sleep 2
spell "unfocused"
