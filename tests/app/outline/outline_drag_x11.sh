#!/usr/bin/env bash
# Drags the outline's last heading above its first with real X11 input on an X server of its
# own, and checks that the document's headings come in the new order. The program reports the
# rows' centres and the headings to a file, which each step polls until a deadline, so that a
# run ends within 25 seconds whatever happens.
#
#   outline_drag_x11.sh PROGRAM    PROGRAM is outline_pictures
set -euo pipefail

program=$1
if [ -z "${OUTLINE_DRAG_X11_DISPLAY:-}" ]; then
  export OUTLINE_DRAG_X11_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1024x768x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb

x11_name="outline drag x11" x11_seconds=25 x11_subject=program
# shellcheck source=/dev/null
source "$(dirname "$0")/../../x11_session.sh"

"$program" --window "$report" 2>"$work/stderr" &
pid=$!
window=$(timeout $((10 * slowdown)) xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) ||
  fail "no window appeared"
wait_for '^headings Arrival The harbour Departure$'
# The rows' ids end in the node numbers 3 ("Arrival") and P, that is 22 ("Departure").
read -r from_x from_y < <(sed -n 's/^row block-0*P //p' "$report")
read -r to_x to_y < <(sed -n 's/^row block-0*3 //p' "$report")
[ -n "$from_y" ] && [ -n "$to_y" ] || fail "the report names no rows"

xdotool mousemove --window "$window" "$from_x" "$from_y" mousedown 1
# Past the drag threshold, then up in steps to the top edge of the first row.
for ((y = from_y - 6; y > to_y - 12; y -= 20)); do
  xdotool mousemove --window "$window" "$from_x" "$y"
  sleep 0.02
done
xdotool mousemove --window "$window" "$from_x" $((to_y - 12))
sleep 0.1
xdotool mouseup 1
wait_for '^headings Departure Arrival The harbour$'
echo "dragged the last heading above the first"
