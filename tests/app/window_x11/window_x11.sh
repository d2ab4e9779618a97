#!/usr/bin/env bash
# Drives a document window with real X11 input on an X server of its own: F10 opens the title
# bar's first menu, Down walks its entries, Right and Left open the menus beside it, Escape
# closes it, and the outline's split handle is dragged 100 px to the right; a click on the name
# opens its field, and a name typed there is the document's once Enter is pressed. Then the
# clipboard with another program (xclip): words typed and copied read back as text, HTML and our
# fragment, and HTML that program puts there pastes into the document. The window reports its
# state to a file, which each step polls until a deadline; pictures of the open menu and of the
# dragged split are checked at chosen pixels and kept in DIR.
#
#   window_x11.sh PROGRAM DIR
set -euo pipefail

program=$1
pictures=$2
if [ -z "${WINDOW_X11_DISPLAY:-}" ]; then
  export WINDOW_X11_DISPLAY=own
  exec xvfb-run -a -s "-noreset -screen 0 1400x1000x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
mkdir -p "$pictures"

x11_name="window x11" x11_seconds=60 x11_subject=window
# shellcheck source=/dev/null
source "$(dirname "$0")/../../x11_session.sh"

value() { sed -n "s/^$1 //p" "$report" | tail -n 1; }

shoot() {
  echo "$1" > "$report.shoot"
  wait_for "^shot $1$"
}

"$program" "$report" "$pictures" 2>"$work/stderr" &
pid=$!
window=$(timeout $((10 * slowdown)) xdotool search --sync --onlyvisible --pid "$pid" | head -n 1) ||
  fail "no window appeared"
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
wait_for '^menu closed$'
wait_for '^handle_at '

xdotool key --window "$window" F10
wait_for '^menu open 0$'
xdotool key --window "$window" Down
wait_for '^highlight 0$'
xdotool key --window "$window" Down
wait_for '^highlight 1$'
shoot window-menu.png
[ "$(value 'pixel menu_button')" != "$(value 'colour title_bar')" ] ||
  fail "the menu button is not lit while its menu is open"
echo "F10 opened the first menu and Down walked it"
xdotool key --window "$window" Right
wait_for '^menu open 1$'
xdotool key --window "$window" Down
wait_for '^highlight 0$'
xdotool key --window "$window" Left
wait_for '^menu open 0$'
xdotool key --window "$window" Left
wait_for '^menu open 8$'
echo "Right and Left opened the menus beside it, round from the first to the last"
xdotool key --window "$window" Escape
wait_for '^menu closed$'
echo "Escape closed it"

[ "$(value outline_width)" = 280 ] || fail "the outline is not 280 px wide at first"
read -r x y < <(value handle_at)
xdotool mousemove --window "$window" "$x" "$y" mousedown 1
for step in 20 40 60 80 100; do
  xdotool mousemove --window "$window" $((x + step)) "$y"
  sleep 0.05
done
xdotool mouseup 1
wait_for '^outline_width 380$'
# Away from the handle, which is lit while the pointer is over it.
xdotool mousemove --window "$window" 700 400
sleep 0.2
shoot window-split.png
grep -q '^shot window-split.png$' "$report" || fail "no picture of the split"
[ "$(value 'pixel handle' | tail -n 1)" = "$(value 'colour border' | tail -n 1)" ] ||
  fail "the split's handle is not drawn where the outline now ends"
echo "dragged the outline's split to 380 px"

read -r x y < <(value name_at)
xdotool mousemove --window "$window" "$x" "$y" click 1
wait_for '^name_field open$'
xdotool type --window "$window" --delay 30 "Orchard notes"
xdotool key --window "$window" Return
wait_for '^name_field closed$'
[ "$(value title)" = "Orchard notes" ] || fail "the typed name is not the document's title"
echo "a name typed into the title bar renamed the document"

clip() { timeout 5 xclip -o -selection clipboard -t "$1"; }
xdotool type --window "$window" --delay 30 "copied words"
wait_for '^text .*copied words$'
xdotool key --window "$window" ctrl+a ctrl+c
for target in UTF8_STRING text/html application/x-penloft-fragment; do
  for _ in $(seq 50); do
    clip "$target" 2>/dev/null | grep -q "copied words" && break
    sleep 0.1
  done
  clip "$target" | grep -q "copied words" || fail "the clipboard's $target lacks the copied words"
done
clip TARGETS | grep -q '^text/rtf$' || fail "the clipboard offers no RTF"
echo "copied words read back in another program as text, HTML and fragment"

printf '<p><b>pasted</b> words</p>' > "$work/pasted.html"
xclip -quiet -i -selection clipboard -t text/html "$work/pasted.html" 2>/dev/null &
holder=$!
# The paste must not come before xclip holds the clipboard.
for _ in $(seq 50); do
  clip TARGETS 2>/dev/null | grep -q penloft || break
  sleep 0.1
done
xdotool key --window "$window" ctrl+a ctrl+v
wait_for '^text .*pasted words'
! grep -q '^text .*copied words' "$report" || fail "the paste did not replace the selection"
kill "$holder" 2>/dev/null || true
echo "HTML put on the clipboard by another program pasted into the document"
