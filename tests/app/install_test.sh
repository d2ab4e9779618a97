#!/usr/bin/env bash
# Installs the program into a temporary prefix and starts the installed program offscreen: it
# must know it runs installed (it counts its launch in the user's data folder rather than saying
# it is not installed), and a file URL such as the desktop entry hands over must reach it decoded.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/penloft share/penloft/penloft.png share/applications/penloft.desktop \
            share/mime/packages/penloft.xml share/icons/hicolor/512x512/apps/penloft.png; do
  [ -e "$prefix/$file" ] || { echo "install test: $file was not installed"; exit 1; }
done
grep -qx 'MimeType=application/x-penloft;' "$prefix/share/applications/penloft.desktop" ||
  { echo "install test: the desktop entry does not take application/x-penloft"; exit 1; }
grep -qx 'Exec=penloft %U' "$prefix/share/applications/penloft.desktop" ||
  { echo "install test: the desktop entry does not hand files over as URLs"; exit 1; }
xmllint --noout "$prefix/share/mime/packages/penloft.xml"
grep -q 'glob pattern="\*.penloft"' "$prefix/share/mime/packages/penloft.xml" ||
  { echo "install test: the MIME type does not claim .penloft files"; exit 1; }

# A run of its own, away from this machine's settings, network and display.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work
export QT_QPA_PLATFORM=offscreen PENLOFT_UPDATE_SERVER=http://127.0.0.1:9
mkdir -p "$HOME"
status=0
timeout 5 "$prefix/bin/penloft" "file://$work/A%20B.penloft" 2>"$work/stderr" || status=$?
if [ "$status" -ne 124 ]; then
  echo "install test: the installed program ended by itself with $status"; cat "$work/stderr"; exit 1
fi
if grep -q 'not running from an installed app' "$work/stderr"; then
  echo "install test: the installed program does not know it is installed"; cat "$work/stderr"; exit 1
fi
grep -q "could not read A B.penloft" "$work/stderr" ||
  { echo "install test: the file URL did not reach the program decoded"; cat "$work/stderr"; exit 1; }
grep -q 'app.launched' "$XDG_DATA_HOME/penloft/telemetry.json" ||
  { echo "install test: the installed run did not count its launch"; exit 1; }

# A sharing server off this machine would carry documents in the clear: refused before any window.
status=0
"$prefix/bin/penloft" --server ws://example.org/s 2>"$work/stderr" || status=$?
[ "$status" -eq 2 ] && grep -q '^penloft: --server takes a ws:// address' "$work/stderr" ||
  { echo "install test: a remote sharing server was not refused ($status)"; cat "$work/stderr"; exit 1; }
echo "install test: installed into a temporary prefix and started"
