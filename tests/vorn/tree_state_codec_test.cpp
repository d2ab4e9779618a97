// The bytes of a tree state: the exact layout, the round trip, and the refusal of damaged or
// forged bytes with the decoder's texts, leaving nothing half built.
#include "vorn/state/tree/tree_state_codec.h"

#include <gtest/gtest.h>

#include "damaged_bytes.h"
#include "tree_state_test_support.h"
#include "vorn/columnar/records.h"
#include "vorn/encoding/block_tables.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;
using columnar::TreeNodeIdRow;
using columnar::TreeNodeRow;

// The count goes out as LEB128, then eight bytes per peer, low byte first, so 0x0102 is written 02
// 01 and six zeros. There is no check for repeats or order, which lets a test build any table.
void write_peers(Bytes& out, const std::vector<PeerID>& peers) {
    write_leb128(out, peers.size());
    for (const PeerID peer : peers)
        for (int shift = 0; shift < 64; shift += 8)
            out.push_back(static_cast<uint8_t>(peer >> shift));
}

// State bytes from raw rows, keys given in arena order.
Bytes forge(const std::vector<PeerID>& peers, const std::vector<TreeNodeIdRow>& ids,
            const std::vector<TreeNodeRow>& nodes, const std::vector<Bytes>& keys = {{0x80}}) {
    // Each key is stored whole with a common prefix of 0, so neither sorting nor sharing is
    // needed, and a row's position value is simply the index of its key in `keys`.
    std::vector<columnar::PositionRow> arena;
    for (const Bytes& k : keys)
        arena.push_back({0, k});
    // The peer table has to come first because the decoder reads it before the columnar record.
    // Nothing here compares the lengths of `ids` and `nodes`, so mismatched rows can be forged
    // too.
    Bytes out;
    write_peers(out, peers);
    const Bytes body =
        columnar::encode_tree_record(ids, nodes, columnar::encode_position_arena(arena));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Success is turned into the word "decoded", so a case that expects an error text fails visibly
// when the bytes are accepted. An error of another kind falls back to its general message.
std::string decode_error(ByteSpan bytes) {
    const auto decoded = decode_tree_state(bytes, kTreeIdx, 1);
    if (decoded) return "decoded";
    const auto* error = decoded.error().get<VornError::DecodeError>();
    return error ? error->text : decoded.error().message();
}

// A state with two peers, equal keys, a keyless deleted node with a child, and a parent of 20.
TreeState sample() {
    TreeState state(kTreeIdx, 1);
    // The order matters: {5, 3} is created while {5, 2} is still live, and the removal comes last.
    // That leaves a deleted node without a key which still has a child.
    std::vector<TreeDeltaItem> items = {
        create({5, 0}, TreeParent::root(), key({0x80}), op(5, 0, 0)),
        create({9, 0}, TreeParent::root(), key({0x80}), op(9, 0, 0)),
        create({5, 1}, under({9, 0}), key({0x80, 0x41}), op(5, 3, 1)),
        create({5, 2}, TreeParent::root(), key({0x81}), op(5, 4, 2)),
        create({5, 3}, under({5, 2}), key({0x80}), op(5, 5, 3)),
        remove({5, 2}, op(9, 6, 1)),
    };
    // Keys cycle through 0x70 to 0x74, so each is shared by four siblings, for example 0x70 by
    // counters 0, 5, 10 and 15. The rising lamports 10 to 29 then settle the order among equal
    // keys.
    for (Counter i = 0; i < 20; ++i) {
        items.push_back(create({7, i}, under({5, 0}), key({static_cast<uint8_t>(0x70 + i % 5)}),
                               op(7, static_cast<Lamport>(10 + i), i)));
    }
    state.apply_diff(items, Mode::Linear);
    return state;
}

// An empty tree still writes its column counts and an arena, so the layout is pinned even with no
// rows. Decoding must give back a state equal to a new one.
TEST(TreeStateBytes, EmptyTree) {
    const Bytes bytes = encode_tree_state(TreeState(kTreeIdx, 1));
    const Bytes expected = {
        0x00,                                      // no peers
        0x04, 0x02, 0x00, 0x00,                    // node ids: 2 empty columns
        0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,  // nodes: 5 empty columns
        0x05, 0x01, 0x02, 0x00, 0x01, 0x00,        // positions: no keys
        0x00,                                      // reserved
    };
    EXPECT_EQ(bytes, expected);
    const auto decoded = decode_tree_state(bytes, kTreeIdx, 1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, TreeState(kTreeIdx, 1));
    EXPECT_EQ(decoded->node_ids().size(), 0u);
}

// Every byte is fixed here, so a change of layout shows up even if encoder and decoder change
// together. The lamport is stored as its distance from the move counter: 12 - 5 = 7, which appears
// as 0x0E, just as counter 5 appears as 0x0A.
TEST(TreeStateBytes, OneNode) {
    TreeState state(kTreeIdx, 1);
    const PeerID peer = 0x0102030405060708;
    state.apply_diff(
        std::vector{create({peer, 5}, TreeParent::root(), key({0x80}), op(peer, 12, 5))},
        Mode::Linear);
    const Bytes expected = {
        0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,        // one peer
        0x04, 0x02,                                                  // node ids
        0x02, 0x01, 0x00,                                            //   peer index 0
        0x02, 0x01, 0x0A,                                            //   counter 5
        0x05,                                                        // nodes
        0x02, 0x01, 0x00,                                            //   parent: the top level
        0x02, 0x01, 0x00,                                            //   move peer index 0
        0x02, 0x01, 0x0A,                                            //   move counter 5
        0x02, 0x01, 0x0E,                                            //   lamport 12 - counter 5
        0x02, 0x01, 0x00,                                            //   key index 0
        0x09, 0x01, 0x02, 0x02, 0x01, 0x00, 0x03, 0x01, 0x01, 0x80,  // positions: [80]
        0x00,                                                        // reserved
    };
    EXPECT_EQ(encode_tree_state(state), expected);
}

TEST(TreeStateBytes, RoundTripKeepsNodesOrderAndIndexes) {
    const TreeState state = sample();
    const Bytes bytes = encode_tree_state(state);
    // Peer 42 differs from the peer 1 that `sample` uses, which shows that the decoded state takes
    // its peer from the caller and not from the bytes.
    const auto decoded = decode_tree_state(bytes, kTreeIdx, 42);
    ASSERT_TRUE(decoded);
    expect_consistent(*decoded);
    EXPECT_EQ(decoded->peer(), 42u);
    EXPECT_EQ(decoded->idx(), kTreeIdx);
    for (const TreeID id : state.node_ids()) {
        SCOPED_TRACE(debug(id));
        const std::optional<TreeNodeEntry> was = state.get_node(id);
        const std::optional<TreeNodeEntry> now = decoded->get_node(id);
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->parent, was->parent);
        EXPECT_EQ(now->last_move_id, was->last_move_id);
        // A node placed without a key comes back with its list's default key.
        EXPECT_EQ(now->position, was->position.value_or(FractionalIndex()));
        // The index among siblings is not a stored field; it follows from the order of the rows.
        // Comparing it per node checks that equal keys kept their order.
        EXPECT_EQ(decoded->index_of_child(id), state.index_of_child(id));
    }
    // The loop above only visits nodes of the original, so the count is what catches extra nodes
    // in the decoded state.
    EXPECT_EQ(decoded->node_ids().size(), state.node_ids().size());
    for (const TreeParent parent :
         {TreeParent::root(), TreeParent::deleted(), under({5, 0}), under({5, 2}), under({9, 0})}) {
        EXPECT_EQ(child_ids(*decoded, parent), child_ids(state, parent)) << debug(parent);
    }
    // A long family read back stays the array it was read into until it changes.
    EXPECT_FALSE(decoded->children(under({5, 0}))->is_btree());
    EXPECT_EQ(decoded->get_value(), state.get_value());
    // Encoding again must give the same bytes even though the keyless node now holds the default
    // key, because both forms write the same key.
    EXPECT_EQ(encode_tree_state(*decoded), bytes);

    // The same move on both sides, out of the long family and back into it.
    TreeState moved = *decoded;
    // `model` grew through diffs and `moved` comes from bytes. Running the same moves on both
    // shows that the decoded lists can be edited like the grown ones.
    TreeState model = state;
    for (TreeState* side : {&moved, &model}) {
        ASSERT_TRUE(side->move_node({7, 3}, TreeParent::root(), op(7, 40, 30), key({0x90}), true));
        // {7, 3} had key 0x73 and returns with 0x72, shared with counters 2, 7, 12 and 17. Its
        // lamport 41 is above theirs, so it lands behind them and not at its old place.
        ASSERT_TRUE(side->move_node({7, 3}, under({5, 0}), op(7, 41, 31), key({0x72}), true));
    }
    // The family is back to 20 children, but the edits have turned its array into a tree.
    EXPECT_TRUE(moved.children(under({5, 0}))->is_btree());
    expect_consistent(moved);
    EXPECT_EQ(child_ids(moved, under({5, 0})), child_ids(model, under({5, 0})));
    EXPECT_EQ(encode_tree_state(moved), encode_tree_state(model));
}

TEST(TreeStateBytes, PeersParentCodesAndSharedKeys) {
    TreeState state(kTreeIdx, 1);
    state.apply_diff(std::vector{create({3, 0}, TreeParent::root(), key({0x80}), op(3, 0, 0)),
                                 create({3, 1}, TreeParent::root(), key({0x81}), op(3, 1, 1)),
                                 create({3, 2}, under({3, 1}), key({0x80, 0x41}), op(4, 2, 0)),
                                 create({3, 3}, under({3, 1}), key({0x80}), op(3, 3, 3)),
                                 create({3, 4}, TreeParent::root(), key({0x90}), op(3, 4, 4)),
                                 remove({3, 4}, op(3, 5, 5))},
                     Mode::Linear);
    const Bytes bytes = encode_tree_state(state);
    ByteReader in(bytes);
    ASSERT_EQ(*read_leb128_u64(in), 2u);
    // Two peers of eight bytes make 16, so the low byte of the second one sits at index 8.
    const ByteSpan peers = *in.take(16);
    EXPECT_EQ(peers[0], 3);  // the peer of the node ids first,
    EXPECT_EQ(peers[8], 4);  // then that of a last move
    // Whatever follows the peer table is the columnar record, so reading the rows depends on
    // having taken exactly those 16 bytes.
    const auto record = columnar::decode_tree_record(in.rest());
    ASSERT_TRUE(record);
    // Rows: 0@3, 1@3 (the top level), 3@3, 2@3 (under the second row), 4@3 (deleted).
    std::vector<uint64_t> parents;
    std::vector<uint64_t> key_indexes;
    for (const TreeNodeRow& row : record->nodes) {
        parents.push_back(row.parent);
        key_indexes.push_back(row.position);
    }
    // Code 0 is the top level, 1 the deleted root, and a node is its row plus 2. The parent {3, 1}
    // sits in row 1, so both its children carry 3.
    EXPECT_EQ(parents, (std::vector<uint64_t>{0, 0, 3, 3, 1}));
    // Row 3 is 2@3, the one node last moved by peer 4, and that peer has index 1 in the table.
    EXPECT_EQ(record->nodes[3].peer_index, 1u);
    const auto arena = columnar::decode_position_arena_rows(record->positions);
    ASSERT_TRUE(arena);
    // The deleted node's keyless entry shares the default key with 0@3 and 3@3.
    const Bytes k80{0x80}, k41{0x41}, k81{0x81};
    // Keys are stored once, in ascending order, each as the length it shares with the key before
    // it plus the rest. 80 41 shares one byte with 80 and keeps only 41. The key 90 is gone, since
    // the removal left its node without one.
    EXPECT_EQ(*arena, (std::vector<columnar::PositionRow>{{0, k80}, {1, k41}, {0, k81}}));
    EXPECT_EQ(key_indexes, (std::vector<uint64_t>{0, 2, 0, 1, 0}));
}

TEST(TreeStateBytes, DamagedBytesAreRefusedWithTheirTexts) {
    const std::vector<PeerID> peers = {1, 2};
    // All three ids use peer index 0, so rows a, b and c stand for parent codes 2, 3 and 4 when
    // they are forged in this order.
    const TreeNodeIdRow a{0, 0}, b{0, 1}, c{0, 2};
    // The fourth argument is added to the counter to give the lamport: counter 5 with delta -6
    // means -1, which must be refused.
    const auto node = [](uint64_t parent, uint64_t peer, int32_t counter, int32_t delta,
                         uint64_t position) {
        return TreeNodeRow{parent, peer, counter, delta, position};
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::string text;
    };
    // Zero peers, then a record that claims zero fields: the peer table is valid, so the refusal
    // has to come from the record.
    Bytes no_fields{0x00};
    no_fields.push_back(0x00);
    Bytes bad_arena;
    write_peers(bad_arena, peers);
    {
        // With no id or node rows, the three arena bytes are the only thing wrong in this record.
        const Bytes body = columnar::encode_tree_record({}, {}, Bytes{0x01, 0x02, 0x01});
        bad_arena.insert(bad_arena.end(), body.begin(), body.end());
    }
    Bytes shifted_arena;
    write_peers(shifted_arena, peers);
    {
        const Bytes k80{0x80};
        // A first key has no key before it to share bytes with, so a common prefix of 1 cannot be
        // resolved.
        const std::vector<columnar::PositionRow> rows = {{1, k80}};
        const Bytes body =
            columnar::encode_tree_record({}, {}, columnar::encode_position_arena(rows));
        shifted_arena.insert(shifted_arena.end(), body.begin(), body.end());
    }
    const std::string ctx = "Decode tree state failed: ";
    // Each entry aims at one check. 2^61 peers of eight bytes would need 2^64 bytes, which
    // overflows 64 bits. With two rows the largest parent code is 3, so 4 is refused. The entry
    // with 3 ids and 2 nodes also has a key index of 9, which shows that lengths are compared
    // before keys are looked up.
    const Case cases[] = {
        {"varint count runs off the end", {0x80}, ctx + "invalid peer table length"},
        {"count with a tenth byte of 2",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
         ctx + "invalid peer table length"},
        {"2^61 peers",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20},
         ctx + "peer table byte length overflow"},
        {"3 peers in 16 bytes",
         [] {
             // One count byte and 16 zeros hold two peers, while a count of three asks for 24
             // bytes.
             Bytes three{0x03};
             three.resize(17, 0);
             return three;
         }(),
         ctx + "truncated peer table"},
        {"no fields", no_fields, ctx + "invalid metadata: "},
        {"arena cut short", bad_arena, "Failed to decode Columnar: "},
        {"arena prefix before any key", shifted_arena,
         "Decode position arena failed: first common prefix is nonzero"},
        {"3 ids, 2 nodes", forge(peers, {a, b, c}, {node(0, 0, 0, 0, 9), node(0, 0, 1, 0, 9)}),
         ctx + "node id/node length mismatch"},
        {"id peer out of range", forge(peers, {{2, 0}}, {node(0, 0, 0, 0, 0)}),
         ctx + "peer index out of range"},
        {"negative id counter", forge(peers, {{0, -1}}, {node(0, 0, 0, 0, 0)}),
         ctx + "negative counter"},
        {"repeated id", forge(peers, {a, a}, {node(0, 0, 0, 0, 0), node(0, 0, 1, 0, 0)}),
         ctx + "duplicate node id"},
        {"parent code past the rows",
         forge(peers, {a, b}, {node(0, 0, 0, 0, 0), node(4, 0, 1, 0, 0)}),
         ctx + "parent index out of range"},
        {"move peer out of range", forge(peers, {a}, {node(0, 2, 0, 0, 0)}),
         ctx + "peer index out of range"},
        {"negative move counter", forge(peers, {a}, {node(0, 0, -1, 0, 0)}),
         ctx + "negative counter"},
        {"lamport overflow", forge(peers, {a}, {node(0, 0, 5, INT32_MAX, 0)}),
         ctx + "lamport overflow"},
        {"negative lamport", forge(peers, {a}, {node(0, 0, 5, -6, 0)}), ctx + "negative lamport"},
        {"key index past the keys", forge(peers, {a}, {node(0, 0, 0, 0, 1)}),
         ctx + "fractional index out of range"},
        {"checks run in row order",
         forge(peers, {a, b}, {node(0, 0, 0, 0, 1), node(9, 0, 1, 0, 0)}),
         ctx + "fractional index out of range"},
        {"siblings descending", forge(peers, {a, b}, {node(0, 0, 0, 1, 0), node(0, 0, 0, 0, 0)}),
         ctx + "children out of order"},
        {"siblings with equal positions",
         forge(peers, {a, b}, {node(0, 0, 0, 0, 0), node(0, 0, 0, 0, 0)}),
         ctx + "children out of order"},
        {"a node under itself", forge(peers, {a}, {node(2, 0, 0, 0, 0)}), ctx + "parent cycle"},
        {"two nodes under each other",
         forge(peers, {a, b, c}, {node(0, 0, 0, 0, 0), node(4, 0, 1, 0, 0), node(3, 0, 2, 0, 0)}),
         ctx + "parent cycle"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Only the start is compared, because texts such as "invalid metadata: " may go on with
        // details from the layer below. The full text is printed on failure.
        EXPECT_TRUE(decode_error(test.bytes).starts_with(test.text)) << decode_error(test.bytes);
    }
}

TEST(TreeStateBytes, ParentCodesMayNameAnyRow) {
    // Rows may come before their parents, so the decoder cannot resolve a parent code from the
    // rows it has already read.
    const TreeNodeIdRow a{0, 0}, b{0, 1};
    // The first row hangs under the last, named by the largest code there is.
    const auto decoded = decode_tree_state(
        forge({1}, {a, b}, {TreeNodeRow{3, 0, 0, 0, 0}, TreeNodeRow{0, 0, 1, 0, 0}}), kTreeIdx, 1);
    ASSERT_TRUE(decoded);
    // Code 3 means row 1, which is {1, 1}, and with two rows no larger code is valid.
    EXPECT_EQ(decoded->get_node({1, 0})->parent, under({1, 1}));
    // A parent named like the deleted root is the deleted root.
    const auto deleted_root =
        decode_tree_state(forge({1, kDeletedTreeRoot.peer}, {{1, kDeletedTreeRoot.counter}, a},
                                {TreeNodeRow{0, 0, 0, 0, 0}, TreeNodeRow{2, 0, 1, 0, 0}}),
                          kTreeIdx, 1);
    ASSERT_TRUE(deleted_root);
    // Code 2 names row 0, whose id is that of the deleted root. The child must end up under the
    // deleted root itself and not under an ordinary node with that id.
    EXPECT_EQ(deleted_root->get_node({1, 0})->parent, TreeParent::deleted());
}

// The limit is tested on both sides: a chain of exactly kMaxTreeDepth nodes decodes, and one node
// more is refused.
TEST(TreeStateBytes, DepthIsBounded) {
    for (const size_t depth : {kMaxTreeDepth, kMaxTreeDepth + 1}) {
        std::vector<TreeNodeIdRow> ids;
        std::vector<TreeNodeRow> nodes;
        for (size_t i = 0; i < depth; ++i) {
            ids.push_back({0, static_cast<int32_t>(i)});
            // Row i hangs under row i - 1, whose code is (i - 1) + 2 = i + 1. Row 0 needs its own
            // case, because the formula would give 1, the deleted root.
            nodes.push_back({i == 0 ? 0 : i + 1, 0, static_cast<int32_t>(i), 0, 0});
        }
        EXPECT_EQ(decode_error(forge({1}, ids, nodes)),
                  depth == kMaxTreeDepth ? "decoded" : "Decode tree state failed: tree too deep");
    }
}

// Every cut and every flipped bit of good bytes decodes or fails with an error; what decodes is
// consistent and reads back the same.
TEST(TreeStateBytes, CutAndFlippedBytesNeverBreakTheDecoder) {
    const Bytes good = encode_tree_state(sample());
    // A failed ASSERT leaves only this lambda, so the remaining damaged copies are still tried.
    const auto try_bytes = [](const Bytes& bytes) {
        const auto decoded = decode_tree_state(bytes, kTreeIdx, 1);
        if (!decoded) {
            EXPECT_NE(decoded.error().get<VornError::DecodeError>(), nullptr);
            return;
        }
        expect_consistent(*decoded);
        const auto again = decode_tree_state(encode_tree_state(*decoded), kTreeIdx, 1);
        ASSERT_TRUE(again);
        // States are compared here and not bytes, since a damaged copy that still decodes need not
        // be what the encoder would write for that state.
        EXPECT_EQ(*again, *decoded);
    };
    testing::for_each_damaged_copy(good, try_bytes);
}

}  // namespace
}  // namespace vorn
