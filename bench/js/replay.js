// Replays an editing trace in JavaScript text libraries, one library transaction per recorded
// transaction, as bench/traces_bench.cpp does in our engine; prints each library's replay time,
// the time to load its encoded document into a new one, and that encoding's size.
//
//     node replay.js [path/to/automerge-paper.json.gz] [runs]
'use strict';

const { libraries, loadTrace } = require('./libraries');

const trace = loadTrace(process.argv[2], 'automerge-paper.json.gz');
const runs = Number(process.argv[3] || 5);

function timeMs(fn) {
  const start = process.hrtime.bigint();
  const result = fn();
  return [Number(process.hrtime.bigint() - start) / 1e6, result];
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const results = {};
for (const [name, lib] of Object.entries(libraries)) {
  const replayTimes = [];
  const loadTimes = [];
  let bytes = null;
  // One untimed run warms the JIT up.
  for (let run = 0; run <= runs; ++run) {
    const [replayMs, doc] = timeMs(() => lib.replay(trace));
    if (lib.text(doc) !== trace.endContent) throw new Error(`${name}: the replay misses the end text`);
    bytes = lib.encode(doc);
    const [loadMs, loaded] = timeMs(() => lib.load(bytes));
    if (lib.text(loaded) !== trace.endContent) throw new Error(`${name}: the loaded document differs`);
    if (run === 0) continue;
    replayTimes.push(replayMs);
    loadTimes.push(loadMs);
  }
  results[name] = { replay_ms: median(replayTimes), load_ms: median(loadTimes), bytes: bytes.length };
  console.log(
    `${name.padEnd(9)} replay ${results[name].replay_ms.toFixed(1)} ms  ` +
      `load ${results[name].load_ms.toFixed(2)} ms  encoded ${results[name].bytes} bytes`,
  );
}
const fastest = Object.entries(results).sort((a, b) => a[1].replay_ms - b[1].replay_ms)[0];
console.log(JSON.stringify({ fastest: fastest[0], ...fastest[1], all: results }));
