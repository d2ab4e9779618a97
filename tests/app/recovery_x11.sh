#!/usr/bin/env bash
# The installed program, killed with SIGKILL while a new document holds typed words, offers
# them back at its next start: the window shows the recovered words (read back through the
# clipboard) and its recovery file is in the user's data folder.
#
#   recovery_x11.sh BUILD_DIR
set -euo pipefail

build=$1
if [ -z "${RECOVERY_X11_DISPLAY:-}" ]; then
  export RECOVERY_X11_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1400x900x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

x11_name="recovery x11" x11_seconds=90 x11_subject=penloft
# shellcheck source=/dev/null
source "$(dirname "$0")/../x11_session.sh"

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work
export PENLOFT_UPDATE_SERVER=http://127.0.0.1:9 XDG_RUNTIME_DIR=$work
mkdir -p "$HOME"
mkdir -p "$XDG_CONFIG_HOME/penloft"
printf '{"show_welcome": false}\n' >"$XDG_CONFIG_HOME/penloft/settings.json"
recovery=$XDG_DATA_HOME/penloft/recovery

start() {
  "$work/prefix/bin/penloft" 2>>"$work/stderr" &
  pid=$!
  window=$(timeout $((20 * slowdown)) xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) ||
    fail "no window appeared"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 1
}

journal_size() { cat "$recovery"/*.penloft-recovery 2>/dev/null | wc -c; }

start
words="kept through a crash"
xdotool type --window "$window" --delay 40 "$words"
# Every keystroke reaches the journal as it is typed; wait until the typing has settled.
previous=-1
until [ "$(journal_size)" -gt 0 ] && [ "$(journal_size)" -eq "$previous" ]; do
  previous=$(journal_size)
  ((SECONDS < deadline)) || fail "the typing never reached a recovery file"
  sleep 0.5
done
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=
[ "$(ls "$recovery" | wc -l)" -eq 1 ] || fail "the killed program left no recovery file"
echo "the killed program left its recovery file in $recovery"

start
title=$(xdotool getwindowname "$window")
# The mark before the name: the window holds unsaved changes.
[ "$title" = "*Untitled — Penloft" ] || fail "the recovered window is titled '$title'"
xdotool key --window "$window" ctrl+a ctrl+c
for _ in $(seq 50); do
  [ "$(timeout 5 xclip -o -selection clipboard 2>/dev/null)" = "$words" ] && break
  sleep 0.1
done
copied=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
[ "$copied" = "$words" ] || fail "the recovered window holds '$copied', not '$words'"
[ "$(ls "$recovery" | wc -l)" -eq 1 ] || fail "the recovered window did not take over one recovery file"
echo "the next start offered back every word"
