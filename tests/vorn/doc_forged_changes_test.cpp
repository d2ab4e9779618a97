// Changes no honest peer makes, put in an update blob under a good checksum: a style end whose
// start is missing or is another kind of op. Every receiver, with or without concurrent edits of
// its own, takes them without stopping the program, skips the op alike, and the receivers still
// converge.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using PosUnit = TextHandler::PosUnit;

constexpr PeerID kForger = 99;

// Puts a change of the forger, counters from 0 and no deps, straight into `doc`'s op log, as an
// import would, so that `doc`'s update blobs carry it.
void forge(const VornDoc& doc, std::vector<Op> ops) {
    Change change;
    change.id = ID{kForger, 0};
    Counter counter = 0;
    for (Op& op : ops) {
        op.counter = counter;
        counter += static_cast<Counter>(op_atom_len(op));
    }
    change.ops = std::move(ops);
    doc->op_log->lock()->insert_new_change(std::move(change), false);
}

ContainerIdx idx_of(const VornDoc& doc, const ContainerID& id) {
    return *doc->arena->id_to_idx(id);
}

// The ops of the sender's first change: "abc" inserted into "t", then bold on "ab".
std::vector<Op> honest_ops(const VornDoc& sender) {
    const std::optional<Change> change = change_at(sender, ID{sender.peer_id(), 0});
    EXPECT_TRUE(change);
    return change ? change->ops : std::vector<Op>{};
}

Op style_end(const VornDoc& doc) {
    return Op{ListOpContent(ListOpContent::StyleEnd{}), 0, idx_of(doc, get_text(doc, "t").id())};
}

VornValue values(const VornDoc& doc) {
    return VornValue::from_list({get_text(doc, "t").get_delta(),
                                 get_movable_list(doc, "ml").get_deep_value(),
                                 get_map(doc, "m").get_deep_value()});
}

TEST(DocForgedChanges, AreSkippedAlikeByEveryReceiver) {
    struct Case {
        const char* name;
        std::function<std::vector<Op>(const VornDoc&)> ops;
    };
    const std::vector<Case> cases = {
        {"style end with nothing before it",
         [](const VornDoc& s) { return std::vector<Op>{style_end(s)}; }},
        {"style end right after inserted text",
         [](const VornDoc& s) {
             return std::vector<Op>{honest_ops(s)[0], style_end(s)};
         }},
        {"style end right after another style end",
         [](const VornDoc& s) {
             const std::vector<Op> ops = honest_ops(s);
             return std::vector<Op>{ops[0], ops[1], ops[2], style_end(s)};
         }},
        {"style end right after a map write",
         [](const VornDoc& s) {
             const MapHandler map = get_map(s, "m");
             return std::vector<Op>{
                 Op{MapSet{InternalString("k"), VornValue::from_i64(1)}, 0, idx_of(s, map.id())},
                 style_end(s)};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc sender = peer_doc(A);
        ASSERT_TRUE(get_text(sender, "t").insert(0, "abc", PosUnit::Unicode));
        ASSERT_TRUE(
            get_text(sender, "t").mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode));
        ASSERT_TRUE(get_movable_list(sender, "ml").insert(0, VornValue::from_i64(1)));
        ASSERT_TRUE(get_movable_list(sender, "ml").insert(1, VornValue::from_i64(2)));
        commit_with(sender, CommitOptions{});
        forge(sender, c.ops(sender));

        // One receiver starts empty; the other has concurrent edits of the same containers.
        const VornDoc fresh = peer_doc(B);
        const VornDoc busy = peer_doc(3);
        ASSERT_TRUE(get_text(busy, "t").insert(0, "xyz", PosUnit::Unicode));
        ASSERT_TRUE(get_movable_list(busy, "ml").insert(0, VornValue::from_str("b")));
        commit_with(busy, CommitOptions{});
        for (const VornDoc& to : {fresh, busy})
            ASSERT_TRUE(import(to, updates_since(sender, VersionVector())));
        ASSERT_TRUE(import(fresh, updates_since(busy, vv_of(fresh))));
        ASSERT_TRUE(import(busy, updates_since(fresh, vv_of(busy))));
        ASSERT_TRUE(import(sender, updates_since(busy, vv_of(sender))));
        EXPECT_EQ(vv_of(fresh).get_or_zero(kForger), vv_of(sender).get_or_zero(kForger));
        EXPECT_GT(vv_of(fresh).get_or_zero(kForger), 0);
        EXPECT_EQ(vv_of(fresh), vv_of(busy));
        EXPECT_EQ(values(fresh), values(busy));
        // A checkout walks the history back across the forged change and forward again.
        ASSERT_TRUE(checkout_and_emit(busy, Frontiers()));
        EXPECT_EQ(get_text(busy, "t").get_value(), VornValue::from_str(""));
        checkout_to_latest(busy);
        EXPECT_EQ(values(fresh), values(busy));
        // The sender took its own forged change through the op log only; a checkout from the
        // empty version shows what every receiver shows.
        const VornDoc replay = peer_doc(5);
        ASSERT_TRUE(import(replay, updates_since(sender, VersionVector())));
        EXPECT_EQ(values(replay), values(busy));
    }
}

}  // namespace
}  // namespace vorn
