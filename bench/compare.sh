#!/usr/bin/env bash
# Replays the editing traces in our engine (Release build) and in the JavaScript text libraries
# of bench/js: the automerge-paper trace typed by one writer, beside json-joy and yjs, and the
# friendsforever trace of two writers merging as they go, beside yjs; then the peak memory of
# the paper replay and of its loaded snapshot, each measured in a process of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PENLOFT_RELEASE_BUILD_DIR:-build-release}
: "${PENLOFT_TRACE_DIR:=$(cd ../shared/data/traces && pwd)}"
export PENLOFT_TRACE_DIR

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target vorn_bench vorn_trace_memory
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/vorn_bench" --benchmark_filter='^BM_Trace' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$work/ours.json" \
  --benchmark_out_format=json

(cd bench/js && { [ -d node_modules ] || npm install --no-audit --no-fund; })
node bench/js/replay.js "$PENLOFT_TRACE_DIR/automerge-paper.json.gz" 5 >"$work/js"
head -n -1 "$work/js"
node bench/js/concurrent.js "$PENLOFT_TRACE_DIR/friendsforever.json.gz" 5 >"$work/concurrent"
head -n -1 "$work/concurrent"

for mode in replay load; do
  "$build/bench/vorn_trace_memory" "$mode" "$work/ours.snapshot" >>"$work/memory"
  for library in json-joy yjs; do
    node --expose-gc bench/js/memory.js "$library" "$mode" "$work/$library.encoded" >>"$work/memory"
  done
done

node - "$work" <<'JS'
const fs = require('fs');
const path = require('path');
const dir = process.argv[2];
const read = (name) => fs.readFileSync(path.join(dir, name), 'utf8').trim().split('\n');
const ours = JSON.parse(read('ours.json').join('\n')).benchmarks;
const theirs = JSON.parse(read('js').pop());
const concurrent = JSON.parse(read('concurrent').pop());
const median = (name) => ours.find((b) => b.run_name === name && b.aggregate_name === 'median');
const ms = (b) => b.real_time * { ns: 1e-6, us: 1e-3, ms: 1, s: 1e3 }[b.time_unit];
const replay = median('BM_TraceReplayPaper');
const load = median('BM_TraceImportPaper');
const loadRead = median('BM_TraceImportAndReadPaper');
const friends = median('BM_TraceReplayFriendsForever');
console.log(`ours      replay ${ms(replay).toFixed(1)} ms  import ${ms(load).toFixed(2)} ms ` +
            `(${ms(loadRead).toFixed(2)} ms with the first read of the text)  ` +
            `snapshot ${load.bytes} bytes`);
const ratio = theirs.replay_ms / ms(replay);
const goalMs = theirs.replay_ms / 2;
console.log(`${theirs.fastest} replays in ${theirs.replay_ms.toFixed(1)} ms: ${ratio.toFixed(2)} times ` +
            `our time (goal: ours at most half of it, ${goalMs.toFixed(1)} ms: ` +
            `${ms(replay) <= goalMs ? 'met' : 'not met'})`);
console.log(`ours      concurrent replay ${ms(friends).toFixed(1)} ms, yjs ` +
            `${concurrent.yjs_concurrent_ms.toFixed(1)} ms: ` +
            `${(concurrent.yjs_concurrent_ms / ms(friends)).toFixed(2)} times our time`);
console.log('peak resident memory (MiB; the JavaScript heap in use after a collection beside it)');
for (const line of read('memory')) {
  const m = JSON.parse(line);
  const heap = m.heap_used_mib === undefined ? '' : `  heap ${m.heap_used_mib}`;
  console.log(`${m.library.padEnd(9)} ${m.mode.padEnd(6)} peak ${String(m.peak_rss_mib).padStart(6)}` +
              `  at the end ${String(m.rss_mib).padStart(6)}${heap}`);
}
JS
