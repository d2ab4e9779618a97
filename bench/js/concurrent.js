// Replays a trace of several writers in yjs as bench/merge_bench.cpp does in our engine: a
// document per writer, each importing, before its transaction, exactly the other writers'
// transactions that the transaction's parents cover; then every document takes the others'
// remaining work and all must hold the trace's end text. Prints the median replay time.
//
//     node concurrent.js [path/to/friendsforever.json.gz] [runs]
'use strict';

const Y = require('yjs');
const { loadTrace } = require('./libraries');

const trace = loadTrace(process.argv[2], 'friendsforever.json.gz');
const runs = Number(process.argv[3] || 5);

// A writer's version is how many of each writer's transactions its document holds; each
// writer keeps the update of every transaction it made (null when it changed nothing).
function replay() {
  const writers = trace.numAgents;
  const docs = [];
  const made = [];
  const held = [];
  for (let w = 0; w < writers; ++w) {
    const doc = new Y.Doc();
    doc.clientID = w + 1;
    docs.push(doc);
    made.push([]);
    held.push(new Array(writers).fill(0));
  }
  const catchUp = (to, from, upTo) => {
    for (let i = held[to][from]; i < upTo; ++i)
      if (made[from][i] !== null) Y.applyUpdate(docs[to], made[from][i]);
    held[to][from] = Math.max(held[to][from], upTo);
  };
  const reached = [];
  for (const txn of trace.txns) {
    const start = new Array(writers).fill(0);
    for (const parent of txn.parents)
      for (let w = 0; w < writers; ++w) start[w] = Math.max(start[w], reached[parent][w]);
    const w = txn.agent;
    if (start[w] !== held[w][w]) throw new Error('a transaction misses its writer\'s own work');
    for (let other = 0; other < writers; ++other)
      if (other !== w) catchUp(w, other, start[other]);
    const doc = docs[w];
    const text = doc.getText('text');
    let update = null;
    const keep = (bytes) => { update = bytes; };
    doc.on('update', keep);
    doc.transact(() => {
      for (const [pos, del, ins] of txn.patches) {
        if (del > 0) text.delete(pos, del);
        if (ins !== '') text.insert(pos, ins);
      }
    });
    doc.off('update', keep);
    made[w].push(update);
    held[w][w] += 1;
    reached.push([...held[w]]);
  }
  for (let to = 0; to < writers; ++to)
    for (let from = 0; from < writers; ++from)
      if (to !== from) catchUp(to, from, made[from].length);
  for (const doc of docs)
    if (doc.getText('text').toString() !== trace.endContent)
      throw new Error('yjs: the writers end apart from the trace\'s end text');
  return docs;
}

const times = [];
// One untimed run warms the JIT up.
for (let run = 0; run <= runs; ++run) {
  const started = process.hrtime.bigint();
  replay();
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (run > 0) times.push(ms);
}
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(`yjs       concurrent replay ${median.toFixed(1)} ms`);
console.log(JSON.stringify({ yjs_concurrent_ms: median }));
