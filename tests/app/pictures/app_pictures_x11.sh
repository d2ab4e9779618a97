#!/usr/bin/env bash
# Runs the program's pictures and their checks on an X server of their own, as a desktop shows
# them.
#
#   app_pictures_x11.sh PROGRAM DIR
set -euo pipefail
if [ -z "${APP_PICTURES_X11:-}" ]; then
  export APP_PICTURES_X11=own
  exec xvfb-run -a -s "-noreset -screen 0 1400x1000x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
exec "$1" --check "$2"
