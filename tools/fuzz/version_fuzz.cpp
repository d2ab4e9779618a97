// Versions named by outside bytes, asked of a document loaded from a snapshot (whose version
// graph loads its nodes only when asked): heads with any peer and counter, negative ones among
// them, and a version vector of the same entries. Each question answers, refuses with an error,
// or says the version is not held; none stops the program, and none changes what the document
// shows once it is back at its latest version. Input: a byte of flags, then 5 bytes per head: a
// peer choice and a little-endian 32-bit counter.
#include <cstdint>
#include <iterator>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/doc_versions.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace {

using vorn::Bytes;
using vorn::VornDoc;

constexpr vorn::PeerID kPeers[] = {7, 8, 9, ~vorn::PeerID{0}};

VornDoc peer_doc(vorn::PeerID peer) {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(peer);
    vorn::start_auto_commit_txn(doc);
    return doc;
}

// Two peers' text edits, partly concurrent, as a snapshot made once.
const Bytes& good_snapshot() {
    static const Bytes blob = [] {
        const VornDoc a = peer_doc(7);
        const VornDoc b = peer_doc(8);
        const auto type = [](const VornDoc& doc, const char* text) {
            (void)vorn::get_text(doc, "t").insert(0, text, vorn::richtext::PosUnit::Unicode);
            vorn::commit_with(doc, vorn::CommitOptions{});
        };
        const auto sync = [](const VornDoc& from, const VornDoc& to) {
            // Read apart from the export: one document's lock held across the other's calls
            // would nest the two in both orders.
            const vorn::VersionVector known = to->op_log->lock()->vv();
            const auto updates = vorn::export_(from, vorn::ExportMode::updates(known));
            if (!updates || !vorn::import(to, *updates)) vorn::fatal("a sync failed");
        };
        type(a, "ab");
        type(a, "cd");
        sync(a, b);
        type(b, "xy");
        type(a, "ef");
        sync(b, a);
        type(a, "gh");
        const auto made = vorn::export_(a, vorn::ExportMode::snapshot());
        if (!made) vorn::fatal("a snapshot export failed");
        return *made;
    }();
    return blob;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::vector<vorn::ID> heads;
    vorn::VersionVector vv;
    for (size_t i = 1; i + 5 <= size; i += 5) {
        const vorn::PeerID peer = kPeers[data[i] % std::size(kPeers)];
        const auto bits = static_cast<uint32_t>(data[i + 1]) | uint32_t{data[i + 2]} << 8 |
                          uint32_t{data[i + 3]} << 16 | uint32_t{data[i + 4]} << 24;
        const auto counter = static_cast<vorn::Counter>(bits);
        heads.push_back({peer, counter});
        vv.set(peer, counter);
    }
    const vorn::Frontiers version = vorn::Frontiers::from_ids(heads);

    const VornDoc doc = peer_doc(20);
    if (!vorn::import(doc, good_snapshot())) vorn::fatal("the good snapshot loads");
    const vorn::Frontiers latest = doc.oplog_frontiers();

    (void)doc.frontiers_to_vv(version);
    (void)vorn::compare_versions(doc, version, latest);
    (void)vorn::known_frontiers(doc, version);
    (void)doc.vv_to_frontiers(vv);
    if (flags & 1) (void)vorn::join_versions(doc, version, latest);
    if (flags & 2) {
        for (const vorn::ExportMode& mode :
             {vorn::ExportMode{vorn::ExportMode::SnapshotAt{version}},
              vorn::ExportMode{vorn::ExportMode::StateOnly{version}},
              vorn::ExportMode{vorn::ExportMode::ShallowSnapshot{version}}})
            (void)vorn::export_(doc, mode);
    }
    if (flags & 4) (void)vorn::go_to_version(doc, version, 21);
    if (flags & 8) (void)vorn::checkout_and_emit(doc, version);

    vorn::checkout_to_latest(doc);
    if (doc.state_frontiers() != latest)
        vorn::fatal("the document is not back at its latest version");
    const VornDoc fresh = peer_doc(22);
    if (!vorn::import(fresh, good_snapshot())) vorn::fatal("the good snapshot loads");
    if (doc.get_deep_value() != fresh.get_deep_value())
        vorn::fatal("asking about a version changed what the document shows");
    return 0;
}
