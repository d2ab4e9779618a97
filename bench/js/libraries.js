// The JavaScript text libraries the benchmarks set beside our engine, each able to replay a
// one-writer editing trace (one library transaction per recorded transaction), encode the
// document and load it back; and the reading of the gzipped traces.
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const Y = require('yjs');
const { Model, s } = require('json-joy/lib/json-crdt');

// The trace named, from $PENLOFT_TRACE_DIR or the shared data folder beside the source tree.
// Trace positions count Unicode scalar values, the libraries count UTF-16 units: a trace with
// characters outside the basic plane, where the two differ, is refused.
function loadTrace(file, name) {
  const tracePath =
    file ||
    path.join(process.env.PENLOFT_TRACE_DIR || path.join(__dirname, '../../../shared/data/traces'),
              name);
  const trace = JSON.parse(zlib.gunzipSync(fs.readFileSync(tracePath)).toString('utf8'));
  for (const txn of trace.txns)
    for (const [, , text] of txn.patches)
      if (/[\uD800-\uDFFF]/.test(text)) throw new Error('the trace has characters past U+FFFF');
  return trace;
}

const libraries = {
  yjs: {
    replay(trace) {
      const doc = new Y.Doc();
      const text = doc.getText('text');
      text.insert(0, trace.startContent || '');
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
    replay(trace) {
      const model = Model.create(s.obj({ text: s.str(trace.startContent || '') }));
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

module.exports = { libraries, loadTrace };
