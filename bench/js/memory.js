// The memory a library takes for the automerge-paper trace, measured in a process of its own so
// that nothing else has raised its peak: either replaying the trace (and writing the encoded
// document to a file), or loading such a file and reading the text once.
//
//     node --expose-gc memory.js LIBRARY replay ENCODED_OUT [path/to/automerge-paper.json.gz]
//     node --expose-gc memory.js LIBRARY load ENCODED_IN
//
// Prints one JSON line: the peak resident memory of the process, its resident memory and the
// JavaScript heap in use after a collection, in MiB.
'use strict';

const fs = require('fs');
const { libraries, loadTrace } = require('./libraries');

const [name, mode, file, tracePath] = process.argv.slice(2);
const lib = libraries[name];
if (!lib || !['replay', 'load'].includes(mode) || !file)
  throw new Error('usage: memory.js LIBRARY replay|load FILE [trace]');

let doc;
if (mode === 'replay') {
  const trace = loadTrace(tracePath, 'automerge-paper.json.gz');
  doc = lib.replay(trace);
  if (lib.text(doc) !== trace.endContent) throw new Error(`${name}: the replay misses the end text`);
  fs.writeFileSync(file, lib.encode(doc));
} else {
  doc = lib.load(new Uint8Array(fs.readFileSync(file)));
}
const chars = lib.text(doc).length;
if (global.gc) global.gc();
const mib = (bytes) => Number((bytes / (1 << 20)).toFixed(1));
const usage = process.memoryUsage();
console.log(JSON.stringify({
  library: name,
  mode,
  peak_rss_mib: mib(process.resourceUsage().maxRSS * 1024),
  rss_mib: mib(usage.rss),
  heap_used_mib: mib(usage.heapUsed),
  chars,
}));
