#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/peer.h"
#include "tools/fuzz/blob_damage.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/encoding/blob_header.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

constexpr vorn::PeerID writer = 5;
constexpr vorn::PeerID reader = 9;

Document sample() {
    Document doc = document(seq(1, {section(2, 1), text(3, "Title"), para(4),
                                    text(5, "Hello wörld, and more words"),
                                    alt(6, {text(7, "one"), text(8, "two")}), text(9, "tail")}),
                            {{6, 8}});
    set_node_marks(doc.marks, id(5), {{0, 5, Mark::Strong}});
    return doc;
}

// The sample, then typing, deletes (which a loaded snapshot's history is checked for), a mark
// and a split, each its own change.
Peer edited_writer() {
    auto peer = Peer::from_document(sample(), writer);
    EXPECT_TRUE(peer) << peer.error().message();
    EXPECT_TRUE(peer->insert_text(id(5), 5, " there"));
    EXPECT_TRUE(peer->delete_text(id(5), 0, 2));
    EXPECT_TRUE(peer->delete_text(id(9), 1, 2));
    EXPECT_TRUE(peer->set_mark({{id(5), 2, 6}}, Mark::Emphasis, true));
    EXPECT_TRUE(peer->break_text(id(5), 4, MarkerKind::para()));
    return std::move(*peer);
}

vorn::Bytes exported(const Peer& peer, vorn::ExportMode mode) {
    auto bytes = vorn::export_(peer.doc(), mode);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : vorn::Bytes{};
}

// The snapshot with its state section's entries changed by `edit`.
vorn::Bytes with_state_edited(const vorn::Bytes& snapshot,
                              const std::function<void(std::vector<vorn::kv::KvPair>&)>& edit) {
    const vorn::Bytes body(snapshot.begin() + vorn::kBlobHeaderLen, snapshot.end());
    const auto edited =
        vorn::blob_damage::with_entries_edited(body, vorn::blob_damage::Section::State, edit);
    EXPECT_TRUE(edited.has_value());
    const vorn::Bytes edited_body = edited.value_or(vorn::Bytes{});
    return *vorn::encode_blob_with_header(
        vorn::EncodeMode::SnapshotBody, vorn::kBlobHeaderLen,
        [&](vorn::Bytes& out) -> vorn::Result<void, vorn::VornEncodeError> {
            out.insert(out.end(), edited_body.begin(), edited_body.end());
            return {};
        });
}

// What a peer shows of itself: the engine's whole value and version, and the document read.
struct Opened {
    vorn::VornValue value;
    vorn::VersionVector version;
    std::string shape;
};

Opened read(const Peer& peer) {
    const auto doc = peer.document();
    return Opened{peer.doc().get_deep_value(), peer.version_vector(),
                  doc ? shape(*doc) : doc.error().message()};
}

// Opening a blob loads a snapshot's stored state instead of replaying its history: whatever
// the blob, the peer reads as the one that registers its tree first and replays, and goes on
// editing alike; a blob that one refuses the other refuses.
TEST(PeerOpen, TakesEveryBlobAsAReplayOfItsHistoryDoes) {
    const Peer edited = edited_writer();
    const vorn::Bytes snapshot = exported(edited, vorn::ExportMode::snapshot());
    struct Case {
        std::string name;
        vorn::Bytes blob;
        bool refused;
        // Only a replay of the history takes it.
        bool state_refused = false;
    };
    const std::vector<Case> cases = {
        {"a new document's snapshot", exported(Peer::create(writer), vorn::ExportMode::snapshot()),
         false},
        {"a written document's snapshot",
         exported(*Peer::from_document(sample(), writer), vorn::ExportMode::snapshot()), false},
        {"an edited document's snapshot", snapshot, false},
        {"an edited document's updates", exported(edited, vorn::ExportMode::updates({})), false},
        {"a snapshot cut short", vorn::Bytes(snapshot.begin(), snapshot.end() - 9), true},
        // The history is whole: replayed, it gives the document.
        {"a snapshot whose stored state does not decode",
         with_state_edited(snapshot,
                           [](std::vector<vorn::kv::KvPair>& entries) {
                               for (vorn::kv::KvPair& entry : entries)
                                   vorn::blob_damage::set_value_byte(entry, 3, 0xFF);
                           }),
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Peer> opened = Peer::open(c.blob, reader);
        Result<Peer> replayed = [&]() -> Result<Peer> {
            Peer peer = Peer::create(reader);
            TRY(peer.import(c.blob));
            return peer;
        }();
        const vorn::VornDoc empty = vorn::VornDoc::new_doc();
        EXPECT_EQ(vorn::import(empty, c.blob).has_value(), !c.refused && !c.state_refused);
        ASSERT_EQ(opened.has_value(), !c.refused);
        ASSERT_EQ(replayed.has_value(), !c.refused);
        if (c.refused) continue;
        const Opened a = read(*opened);
        const Opened b = read(*replayed);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.version, b.version);
        EXPECT_EQ(a.shape, b.shape);
        if (!opened->document()) continue;
        for (Peer* peer : {&*opened, &*replayed}) {
            ASSERT_TRUE(peer->insert_text(id(3), 0, "x"));
            ASSERT_TRUE(peer->delete_text(id(3), 2, 1));
            ASSERT_TRUE(peer->set_mark({{id(3), 0, 3}}, Mark::Strong, true));
        }
        EXPECT_EQ(read(*opened).value, read(*replayed).value);
        const vorn::Bytes sent = exported(*opened, vorn::ExportMode::snapshot());
        const Result<Peer> again = Peer::open(sent, 77);
        ASSERT_TRUE(again);
        EXPECT_EQ(read(*again).value, read(*opened).value);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
