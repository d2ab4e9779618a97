// Documents of a chosen peer that edit through the handlers and exchange export blobs, and a
// record of everything an import must leave as it was when it fails.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/encoding/blob_header.h"

namespace vorn::doc_import_test {

// The two peers most exchanges run between.
constexpr PeerID A = 11;
constexpr PeerID B = 22;

inline VornDoc peer_doc(PeerID peer) {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(peer);
    start_auto_commit_txn(doc);
    return doc;
}

inline VersionVector vv_of(const VornDoc& doc) {
    return doc->op_log->lock()->vv();
}

inline Bytes updates_since(const VornDoc& doc, const VersionVector& from) {
    Result<Bytes, VornEncodeError> blob = export_(doc, ExportMode::updates(from));
    EXPECT_TRUE(blob.has_value());
    return blob ? *blob : Bytes();
}

inline Bytes updates_in(const VornDoc& doc, std::vector<IdSpan> spans) {
    Result<Bytes, VornEncodeError> blob =
        export_(doc, ExportMode::updates_in_range(std::move(spans)));
    EXPECT_TRUE(blob.has_value());
    return blob ? *blob : Bytes();
}

// A blob of `mode` around `body`, with its checksum right.
inline Bytes wrap_body(EncodeMode mode, ByteSpan body) {
    return *encode_blob_with_header(mode, kBlobHeaderLen,
                                    [&](Bytes& out) -> Result<void, VornEncodeError> {
                                        out.insert(out.end(), body.begin(), body.end());
                                        return {};
                                    });
}

// The values of the four roots the tests edit.
struct RootValues {
    VornValue map;
    VornValue list;
    VornValue text;
    VornValue counter;
    bool operator==(const RootValues&) const = default;
};

inline RootValues root_values(const VornDoc& doc) {
    return {get_map(doc, "m").get_deep_value(), get_list(doc, "l").get_deep_value(),
            get_text(doc, "t").get_value(), get_counter(doc, "c").get_value()};
}

// What a failed import must not change.
struct DocFingerprint {
    VersionVector vv;
    Frontiers frontiers;
    Frontiers state_frontiers;
    size_t waiting = 0;
    ArenaLengths arena;
    RootValues values;
    bool operator==(const DocFingerprint&) const = default;
};

inline void debug_fmt(DebugOut& out, const DocFingerprint& f) {
    DebugStruct(out, "DocFingerprint")
        .field("vv", f.vv)
        .field("frontiers", f.frontiers)
        .field("state_frontiers", f.state_frontiers)
        .field("waiting", f.waiting)
        .field("containers", f.arena.container_count)
        .field("values", f.arena.value_count)
        .field("map", f.values.map)
        .field("list", f.values.list)
        .field("text", f.values.text)
        .field("counter", f.values.counter)
        .finish();
}
inline void PrintTo(const DocFingerprint& f, std::ostream* os) {
    *os << debug(f);
}

inline DocFingerprint fingerprint(const VornDoc& doc) {
    DocFingerprint out;
    {
        auto oplog = doc->op_log->lock();
        out.vv = oplog->vv();
        out.frontiers = oplog->frontiers();
        out.waiting = oplog->pending_changes().size();
    }
    out.state_frontiers = doc.state_frontiers();
    out.values = root_values(doc);
    // After the reads: reading registers the roots.
    out.arena = doc->arena->lengths();
    return out;
}

}  // namespace vorn::doc_import_test
