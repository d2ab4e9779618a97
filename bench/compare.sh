#!/usr/bin/env bash
# Replays the automerge-paper trace in our engine (Release build) and in the JavaScript text
# libraries of bench/js, then prints how many times faster our replay is than the fastest of them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENLOFT_RELEASE_BUILD_DIR:-build-release}
: "${PENLOFT_TRACE_DIR:=$(cd ../shared/data/traces && pwd)}"
export PENLOFT_TRACE_DIR

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target vorn_bench
ours=$(mktemp)
js=$(mktemp)
trap 'rm -f "$ours" "$js"' EXIT
"$build/bench/vorn_bench" --benchmark_filter='^BM_Trace' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$ours" --benchmark_out_format=json

(cd bench/js && { [ -d node_modules ] || npm install --no-audit --no-fund; })
node bench/js/replay.js "$PENLOFT_TRACE_DIR/automerge-paper.json.gz" 5 >"$js"
head -n -1 "$js"

node - "$ours" "$js" <<'JS'
const fs = require('fs');
const ours = JSON.parse(fs.readFileSync(process.argv[2], 'utf8')).benchmarks;
const theirs = JSON.parse(fs.readFileSync(process.argv[3], 'utf8').trim().split('\n').pop());
const median = (name) => ours.find((b) => b.run_name === name && b.aggregate_name === 'median');
const replay = median('BM_TraceReplayPaper');
const load = median('BM_TraceImportPaper');
const loadRead = median('BM_TraceImportAndReadPaper');
const ms = (b) => b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
console.log(`ours      replay ${ms(replay).toFixed(1)} ms  import ${ms(load).toFixed(2)} ms ` +
            `(${ms(loadRead).toFixed(2)} ms with the first read of the text)  ` +
            `snapshot ${load.bytes} bytes`);
const ratio = theirs.replay_ms / ms(replay);
console.log(`${theirs.fastest} replays in ${theirs.replay_ms.toFixed(1)} ms: ${ratio.toFixed(2)} times ` +
            `our time (goal: 10, i.e. ours under ${(theirs.replay_ms / 10).toFixed(1)} ms)`);
JS
