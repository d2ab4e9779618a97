#!/usr/bin/env bash
# Idle CPU of each UI example: starts it with its window shown on an X server of its own, lets
# it settle, then reads the processor time it used over a few seconds of doing nothing.
#
#   tools/probes/ui_idle_cpu.sh BUILD_DIR [SECONDS]
set -euo pipefail

build=$1
seconds=${2:-5}
if [ -z "${UI_IDLE_CPU_DISPLAY:-}" ]; then
  export UI_IDLE_CPU_DISPLAY=own
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
ticks=$(getconf CLK_TCK)

# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

for example in ui_key_counter ui_gallery ui_kit_gallery; do
  program=$build/ui/examples/$example
  case $example in
    ui_key_counter) "$program" >/dev/null 2>&1 & ;;
    *) "$program" --window >/dev/null 2>&1 & ;;
  esac
  pid=$!
  sleep 2
  start=$(cpu_ticks "$pid")
  sleep "$seconds"
  end=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v name="$example" -v used=$((end - start)) -v hz="$ticks" -v s="$seconds" \
    'BEGIN { printf "%-16s %5.1f%% of a core idle\n", name, 100 * used / hz / s }'
done
