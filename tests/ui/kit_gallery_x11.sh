#!/usr/bin/env bash
# Drives the kit gallery's window with real X11 input on an X server of its own: a click into the
# search input, typing that holds a two-byte character, and a click that opens the Edit menu.
# The gallery reports its state to a file, which each step polls until a deadline, so that a run
# ends within 25 seconds whatever happens.
#
#   kit_gallery_x11.sh GALLERY    GALLERY is the ui_kit_gallery program
set -euo pipefail

gallery=$1
if [ -z "${KIT_GALLERY_X11_DISPLAY:-}" ]; then
  export KIT_GALLERY_X11_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1280x800x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
# xdotool reads the text it types in the locale's encoding.
export LC_ALL=C.UTF-8

x11_name="kit gallery x11" x11_seconds=25 x11_subject=gallery
# shellcheck source=/dev/null
source "$(dirname "$0")/../x11_session.sh"

# Moves the pointer to the centre the report gives under `name`, in the window, and clicks.
click() {
  local x y
  read -r x y < <(sed -n "s/^$1 //p" "$report")
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

# A layout with "é" on a key of its own: xdotool would otherwise remap a spare key for it just
# before pressing it, and the window may read the keymap only after the remapping is undone.
setxkbmap -layout fr || fail "setxkbmap cannot load the French layout"
"$gallery" --window "$report" 2>"$work/stderr" &
pid=$!
window=$(timeout $((10 * slowdown)) xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) ||
  fail "no window appeared"
wait_for '^search_at '
wait_for '^edit_at '

click search_at
xdotool type "Frost é"
wait_for '^search Frost é$'
echo "typed into the search input"

grep -q '^menu closed$' "$report" || fail "the menu was open before the click"
click edit_at
wait_for '^menu open$'
echo "opened the Edit menu"
