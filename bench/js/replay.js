// Replays an editing trace in JavaScript text libraries, one library transaction per recorded
// transaction, as bench/traces_bench.cpp does in our engine; prints each library's replay time,
// the time to load its encoded document into a new one, and that encoding's size.
//
//     node replay.js [path/to/automerge-paper.json.gz] [runs]
//
// Trace positions count Unicode scalar values, the libraries count UTF-16 units: the script
// refuses a trace with characters outside the basic plane, where the two differ.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const Y = require('yjs');
const { Model, s } = require('json-joy/lib/json-crdt');

const tracePath =
  process.argv[2] ||
  path.join(process.env.PENLOFT_TRACE_DIR || path.join(__dirname, '../../../shared/data/traces'),
            'automerge-paper.json.gz');
const runs = Number(process.argv[3] || 5);

const trace = JSON.parse(zlib.gunzipSync(fs.readFileSync(tracePath)).toString('utf8'));
const startContent = trace.startContent || '';
for (const txn of trace.txns)
  for (const [, , text] of txn.patches)
    if (/[\uD800-\uDFFF]/.test(text)) throw new Error('the trace has characters past U+FFFF');

const libraries = {
  yjs: {
    replay() {
      const doc = new Y.Doc();
      const text = doc.getText('text');
      text.insert(0, startContent);
      for (const txn of trace.txns) {
        doc.transact(() => {
          for (const [pos, del, ins] of txn.patches) {
            if (del > 0) text.delete(pos, del);
            if (ins !== '') text.insert(pos, ins);
          }
        });
      }
      return doc;
    },
    text: (doc) => doc.getText('text').toString(),
    encode: (doc) => Y.encodeStateAsUpdate(doc),
    load(bytes) {
      const doc = new Y.Doc();
      Y.applyUpdate(doc, bytes);
      return doc;
    },
  },
  'json-joy': {
    replay() {
      const model = Model.create(s.obj({ text: s.str(startContent) }));
      model.api.flush();
      const text = model.api.str(['text']);
      for (const txn of trace.txns) {
        for (const [pos, del, ins] of txn.patches) {
          if (del > 0) text.del(pos, del);
          if (ins !== '') text.ins(pos, ins);
        }
        model.api.flush();
      }
      return model;
    },
    text: (model) => model.view().text,
    encode: (model) => model.toBinary(),
    load: (bytes) => Model.fromBinary(bytes),
  },
};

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
    const [replayMs, doc] = timeMs(() => lib.replay());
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
