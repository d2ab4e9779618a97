#!/usr/bin/env bash
# Replays the automerge-paper trace in our engine (Release build) and in the JavaScript text
# libraries of bench/js, then prints how many times faster our replay is than the fastest of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENLOFT_RELEASE_BUILD_DIR:-build-release}
if [ -z "${PENLOFT_TRACE_DIR:-}" ]; then
  PENLOFT_TRACE_DIR=/work/shared/data/traces
  [ -d ../shared/data/traces ] && PENLOFT_TRACE_DIR=$(cd ../shared/data/traces && pwd)
fi
export PENLOFT_TRACE_DIR

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target vorn_bench
ours=$(mktemp)
trap 'rm -f "$ours"' EXIT
"$build/bench/vorn_bench" --benchmark_filter='^BM_Trace' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$ours" --benchmark_out_format=json

(cd bench/js && { [ -d node_modules ] || npm install --no-audit --no-fund; })
theirs=$(node bench/js/replay.js "$PENLOFT_TRACE_DIR/automerge-paper.json.gz" 5 | tee /dev/stderr | tail -n 1)

node - "$ours" "$theirs" <<'JS'
const fs = require('fs');
const ours = JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).benchmarks;
const theirs = JSON.parse(process.argv[3]);
const median = (name) => ours.find((b) => b.run_name === name && b.aggregate_name === 'median');
const replay = median('BM_TraceReplayPaper');
const load = median('BM_TraceImportPaper');
const ms = (b) => b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
console.log(`ours      replay ${ms(replay).toFixed(1)} ms  import ${ms(load).toFixed(2)} ms  ` +
            `blob ${load.bytes} bytes`);
const ratio = theirs.replay_ms / ms(replay);
console.log(`our replay is ${ratio.toFixed(1)}x faster than ${theirs.fastest} ` +
            `(${theirs.replay_ms.toFixed(1)} ms); the goal is 10x`);
JS
