// The bytes of a movable-list state: the exact layout, what the compact flags leave out, the
// round trip, and the refusal of damaged or forged bytes with the decoder's texts.
#include <functional>

#include <gtest/gtest.h>

#include "damaged_bytes.h"
#include "movable_list_state_test_support.h"
#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"
#include "vorn/state/movable_list/movable_list_state_codec.h"
#include "vorn/state/peer_table.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace movable_test;

// Eight different bytes, so the pinned layout below shows the byte order: the peer is written
// lowest byte first.
constexpr PeerID kPeer = 0x0102030405060708;

Bytes encode(const MovableListState& state) {
    Bytes out;
    encode_movable_list_state(state, out);
    return out;
}

// Both parts read back, as the container store reads an entry body.
Result<MovableListState, VornError> decode(ByteSpan bytes) {
    // TRY returns early with the error when the value part fails. Otherwise value.rest begins
    // where the values ended, and the state decoder takes over from there.
    const DecodedListValue value = TRY(decode_movable_list_value(bytes));
    return decode_movable_list_state(kListIdx, value.list, value.rest);
}

// Reads the parts in the order they are written: values, then the peer table, then the tables.
// Each read moves the reader on, so none can be skipped or swapped. Peer numbers in the record are
// indexes into the table handed out through peers.
columnar::MovableListRecord record_of(const Bytes& bytes, std::vector<PeerID>* peers = nullptr) {
    ByteReader in(bytes);
    EXPECT_TRUE(decode_value_seq(in).has_value());
    const auto table = decode_peer_table(in, "test");
    EXPECT_TRUE(table.has_value());
    if (peers) *peers = *table;
    const auto record = columnar::decode_movable_list_record(in.rest());
    EXPECT_TRUE(record.has_value());
    return *record;
}

TEST(MovableListBytes, EmptyList) {
    const Bytes bytes = encode(MovableListState(kListIdx));
    // Each table begins with its number of columns, and each column with its length in bytes. A
    // flag column lists run lengths starting with false, so 0x00, 0x01 means no false and one
    // true. The sentinel row is written even for an empty list.
    const Bytes expected = {
        0x00,                    // no values
        0x00,                    // no peers
        0x04,                    // four tables
        0x03,                    // items: the sentinel row
        0x02, 0x01, 0x00,        //   no invisible item
        0x02, 0x00, 0x01,        //   flag true
        0x02, 0x00, 0x01,        //   flag true
        0x03, 0x00, 0x00, 0x00,  // list item ids: none
        0x02, 0x00, 0x00,        // element ids: none
        0x02, 0x00, 0x00,        // last set ids: none
    };
    EXPECT_EQ(bytes, expected);
    const auto decoded = decode(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, MovableListState(kListIdx));
    // The sentinel row must not turn into an item of the decoded list.
    EXPECT_EQ(decoded->list_item_count(), 0u);
}

TEST(MovableListBytes, OneInsertNeedsNoElementOrSetIds) {
    MovableListState state(kListIdx);
    // The operation has lamport 12 and counter 5, so the two items get counters 5 and 6 and
    // lamports 12 and 13. Their difference stays 7, which is why the record stores the difference.
    // In the counter column 0x03 announces two single steps, and 0x0A and 0x02 are the steps +5
    // and +1, giving 5 and 6.
    state.apply_local_op(insert(strs({"a", "b"}), 0), op(kPeer, 12, 5));
    const Bytes expected = {
        0x02, 0x04, 0x01, 0x61, 0x04, 0x01, 0x62,              // "a", "b"
        0x01, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // one peer
        0x04,                                                  // four tables
        0x03,                                                  // items: sentinel and two rows
        0x02, 0x06, 0x00,                                      //   no invisible items (run of 3)
        0x02, 0x00, 0x03,                                      //   all at their insert position
        0x02, 0x00, 0x03,                                      //   all with their inserted value
        0x03,                                                  // list item ids
        0x02, 0x04, 0x00,                                      //   peer index 0, 0
        0x03, 0x03, 0x0A, 0x02,                                //   counters 5, 6
        0x03, 0x03, 0x0E, 0x00,                                //   lamport - counter 7, 7
        0x02, 0x00, 0x00,                                      // element ids: none
        0x02, 0x00, 0x00,                                      // last set ids: none
    };
    EXPECT_EQ(encode(state), expected);
}

// Moves, sets and invisible items each leave their mark in the record.
TEST(MovableListBytes, MovedSetAndInvisibleItemsAreRecorded) {
    MovableListState state(kListIdx);
    state.apply_local_op(insert(strs({"a", "b"}), 0), op(1, 0, 0));
    // b moves to the front (its old item goes), a takes a new value.
    state.apply_local_op(move(1, 0, lp(1, 1)), op(1, 2, 2));
    state.apply_local_op(set(lp(1, 0), str("A")), op(2, 3, 0));
    // Invisible items: two in front (a losing move's and a removed one's), one after a.
    apply_and_show(
        state,
        MovableListInnerDelta{
            {insert_items({op(3, 1, 0), op(3, 2, 1)}), retain(2), insert_items({op(3, 3, 2)})}, {}},
        Mode::Import);
    // Three more items are in the list now, but the visible values do not change.
    ASSERT_EQ(state.iter_values(), strs({"b", "A"}));

    const Bytes bytes = encode(state);
    std::vector<PeerID> peers;
    const columnar::MovableListRecord record = record_of(bytes, &peers);
    // Peers in order of first use: the invisible items' peer, then the items' and the set's.
    EXPECT_EQ(peers, (std::vector<PeerID>{3, 1, 2}));
    // A row holds the number of invisible items after it, then whether the element ID and the last
    // set ID follow from the item. The two in front are counted on the sentinel, b lacks the first
    // flag because it moved, and a lacks the second because it was set.
    EXPECT_EQ(record.items, (std::vector<columnar::MovableItemRow>{
                                {2, true, true}, {0, false, true}, {1, true, false}}));
    // Two visible and three invisible items; both sorts have their IDs in this one table.
    EXPECT_EQ(record.list_item_ids.size(), 5u);
    // Peer index 1 is peer 1 and the lamport is 1, which names b. The set ID below is index 2,
    // peer 2, with lamport 3.
    EXPECT_EQ(record.element_ids, (std::vector<columnar::MovableIdRow>{{1, 1}}));
    EXPECT_EQ(record.last_set_ids, (std::vector<columnar::MovableIdRow>{{2, 3}}));

    const auto decoded = decode(bytes);
    ASSERT_TRUE(decoded);
    decoded->check();
    EXPECT_EQ(*decoded, state);
    EXPECT_EQ(decoded->idx(), kListIdx);
    // Encoding the decoded state gives identical bytes, so the order of peers does not depend on
    // how the state came about.
    EXPECT_EQ(encode(*decoded), bytes);
}

TEST(MovableListBytes, ChildContainersAreIndexedAgain) {
    MovableListState state(kListIdx);
    state.apply_local_op(insert({str("x"), child(1), child(2)}, 0), op(1, 0, 0));
    const auto decoded = decode(encode(state));
    ASSERT_TRUE(decoded);
    decoded->check();
    // Only the values are in the bytes, so decoding has to rebuild the lookup from child to
    // position. Two values stand before child(2).
    EXPECT_EQ(decoded->child_position(child(2).as_container()), 2u);
}

TEST(MovableListBytes, ValuePartMustRead) {
    // Two values are announced, but the input ends inside the first.
    EXPECT_EQ(decode_movable_list_value(Bytes{0x02, 0x04}).error(),
              VornError(VornError::DecodeError{"Decode list value failed"}));
    // One value, the integer 1, and then a byte that is not part of it. The value decoder must
    // hand that byte on as rest and not demand the end of the input.
    const auto value = decode_movable_list_value(Bytes{0x01, 0x03, 0x02, 0xAA});
    ASSERT_TRUE(value);
    EXPECT_EQ(value->list, VornValue::from_list({VornValue::from_i64(1)}));
    EXPECT_EQ(value->rest.size(), 1u);
}

// A delta run-length column holding `values`.
Bytes deltas(std::initializer_list<int64_t> values) {
    columnar::DeltaRleEncoder encoder;
    for (const int64_t value : values)
        encoder.push(value);
    // finish() is called on an rvalue: it uses the encoder up, so nothing may be pushed
    // afterwards.
    return std::move(encoder).finish();
}

Bytes flags(std::initializer_list<bool> values) {
    columnar::BoolRleEncoder encoder;
    for (const bool value : values)
        encoder.push(value);
    return std::move(encoder).finish();
}

// A state part laid out column by column, so that any column can be damaged on its own.
struct Forged {
    // The defaults form a good state with one visible item: the sentinel row and one more, peer
    // index 0, counter 5, and lamport 5 + 0. All flags are true, so the element and set tables are
    // empty. Each case then breaks one thing.
    std::vector<PeerID> peers = {1, 2};
    std::vector<Bytes> items = {deltas({0, 0}), flags({true, true}), flags({true, true})};
    std::vector<Bytes> ids = {deltas({0}), deltas({5}), deltas({0})};
    std::vector<Bytes> elements = {deltas({}), deltas({})};
    std::vector<Bytes> sets = {deltas({}), deltas({})};
    std::vector<VornValue> values = strs({"a"});

    std::string decode_error() const {
        Bytes state_part;
        encode_peer_table(peers, state_part);
        // Must match the four groups in the loop below, whose order is the one the decoder
        // expects.
        write_leb128(state_part, 4);
        for (const std::vector<Bytes>* group : {&items, &ids, &elements, &sets}) {
            write_leb128(state_part, group->size());
            for (const Bytes& column : *group)
                write_len_prefixed_bytes(state_part, column);
        }
        const auto decoded =
            decode_movable_list_state(kListIdx, VornValue::from_list(values), state_part);
        if (decoded) {
            // A forged state that gets through must still be whole, so acceptance alone is not
            // enough. The word returned lets good and bad cases share one comparison.
            decoded->check();
            return "decoded";
        }
        const auto* error = decoded.error().get<VornError::DecodeError>();
        // An error of another kind yields its message, so the comparison fails with a readable
        // text instead of reading through a null pointer.
        return error ? error->text : decoded.error().message();
    }
};

TEST(MovableListBytes, ForgedStatesAreRefusedWithTheirTexts) {
    const std::string ctx = "Decode movable list state failed: ";
    const Bytes bad = deltas({-1});  // no u64 column can hold it
    struct Case {
        const char* name;
        std::function<void(Forged&)> change;
        std::string text;
    };
    // The lamport is the counter plus the third ID column: with counter 5, -6 gives -1 and
    // INT32_MAX gives 2^31 + 4, both refused. Two peers allow the indexes 0 and 1, so 2 is just
    // outside.
    const Case cases[] = {
        {"a good one", [](Forged&) {}, "decoded"},
        {"item row undecodable", [&](Forged& f) { f.items[0] = bad; }, ctx + "invalid item: "},
        {"no sentinel",
         [](Forged& f) {
             // Zero rows is not how an empty list looks, since the sentinel is present even then.
             f.items = {deltas({}), flags({}), flags({})};
         },
         ctx + "missing sentinel item"},
        {"no id for a visible item",
         [](Forged& f) {
             f.ids = {deltas({}), deltas({}), deltas({})};
         },
         ctx + "missing list item id"},
        {"item id undecodable", [&](Forged& f) { f.ids[0] = bad; }, ctx + "invalid list item id: "},
        {"item peer index at the count", [](Forged& f) { f.ids[0] = deltas({2}); },
         ctx + "peer index out of range"},
        {"counter -1", [](Forged& f) { f.ids[1] = deltas({-1}); }, ctx + "negative counter"},
        {"lamport past 2^31", [](Forged& f) { f.ids[2] = deltas({INT32_MAX}); },
         ctx + "lamport overflow"},
        {"lamport below 0", [](Forged& f) { f.ids[2] = deltas({-6}); }, ctx + "negative lamport"},
        {"element id missing",
         [](Forged& f) {
             // The second flag is the visible item's; false promises an element ID, but that table
             // is empty.
             f.items[1] = flags({true, false});
         },
         ctx + "missing element id"},
        {"element id undecodable",
         [&](Forged& f) {
             f.items[1] = flags({true, false});
             f.elements[0] = bad;
         },
         ctx + "invalid element id: "},
        {"element peer index out of range",
         [](Forged& f) {
             f.items[1] = flags({true, false});
             f.elements = {deltas({5}), deltas({3})};
         },
         ctx + "peer index out of range"},
        {"element lamport 2^32 - 1",
         [](Forged& f) {
             // The peer index 1 is good here, so the refusal is due to the lamport alone.
             f.items[1] = flags({true, false});
             f.elements = {deltas({1}), deltas({UINT32_MAX})};
         },
         ctx + "element id out of range"},
        {"last set id missing",
         [](Forged& f) {
             f.items[2] = flags({true, false});
         },
         ctx + "missing last set id"},
        {"last set id undecodable",
         [&](Forged& f) {
             f.items[2] = flags({true, false});
             f.sets[1] = deltas({-1});
         },
         ctx + "invalid last set id: "},
        {"no value", [](Forged& f) { f.values.clear(); }, ctx + "missing list value"},
        {"invisible id missing",
         [](Forged& f) {
             // One invisible item is announced after the visible one. A row's visible item takes
             // its ID first, which uses up the only ID, so the error names the invisible item.
             f.items[0] = deltas({0, 1});
         },
         ctx + "missing invisible list item id"},
        {"invisible id undecodable",
         [](Forged& f) {
             f.items[0] = deltas({0, 1});
             // The first ID still reads well; -1 spoils only the second, which belongs to the
             // invisible item.
             f.ids = {deltas({0, -1}), deltas({5, 6}), deltas({0, 0})};
         },
         ctx + "invalid invisible list item id: "},
        {"element id left over",
         [](Forged& f) {
             // All flags are true, so no row asks for this ID. Leftovers are refused rather than
             // dropped.
             f.elements = {deltas({0}), deltas({1})};
         },
         ctx + "unused element id"},
        {"extra element id undecodable", [&](Forged& f) { f.elements[0] = bad; },
         ctx + "invalid extra element id: "},
        {"item id left over",
         [](Forged& f) {
             f.ids = {deltas({0, 0}), deltas({5, 6}), deltas({0, 0})};
         },
         ctx + "unused list item id"},
        {"extra item id undecodable",
         [](Forged& f) {
             // As in the case before, one ID too many, but the extra one cannot be read, which has
             // its own text.
             f.ids = {deltas({0, -1}), deltas({5, 6}), deltas({0, 0})};
         },
         ctx + "invalid extra list item id: "},
        {"set id left over",
         [](Forged& f) {
             f.sets = {deltas({0}), deltas({1})};
         },
         ctx + "unused last set id"},
        {"extra set id undecodable", [&](Forged& f) { f.sets[0] = bad; },
         ctx + "invalid extra last set id: "},
        {"value left over",
         [](Forged& f) {
             f.values = strs({"a", "b"});
         },
         ctx + "unused list value"},
        {"an item id twice",
         [](Forged& f) {
             f.items = {deltas({0, 1}), flags({true, true}), flags({true, true})};
             // The visible and the invisible item both get peer index 0 and counter 5.
             f.ids = {deltas({0, 0}), deltas({5, 5}), deltas({0, 0})};
         },
         ctx + "duplicate list item id"},
        {"an element on two items",
         [](Forged& f) {
             // The first item's element ID follows from the item: peer index 0, lamport 5. The
             // second spells out the same pair, so two visible items would claim one element.
             f.items = {deltas({0, 0, 0}), flags({true, true, false}), flags({true, true, true})};
             f.ids = {deltas({0, 0}), deltas({5, 1}), deltas({0, 0})};
             f.elements = {deltas({0}), deltas({5})};
             f.values = strs({"a", "b"});
         },
         ctx + "duplicate element id"},
        {"tables missing", [](Forged& f) { f.sets = {deltas({})}; }, ctx + "invalid metadata: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forged forged;
        c.change(forged);
        const std::string error = forged.decode_error();
        EXPECT_TRUE(error.starts_with(c.text)) << error;
        // A text ending in a colon and a space is only the start; the column decoder's own reason
        // must follow it.
        if (c.text.ends_with(": ")) {
            EXPECT_GT(error.size(), c.text.size()) << error;
        }
    }

    // The peer table's own texts, and a value part that is no list.
    Bytes three_peers{0x03};
    // One count byte and 16 more hold two peers of eight bytes, while three are announced.
    three_peers.resize(17, 0);
    EXPECT_EQ(decode_movable_list_state(kListIdx, VornValue::from_list({}), three_peers).error(),
              VornError(VornError::DecodeError{ctx + "truncated peer table"}));
    // The state part comes from a real empty list, so the text value is the only thing wrong.
    Bytes empty;
    encode_movable_list_state(MovableListState(kListIdx), empty);
    const DecodedListValue value = *decode_movable_list_value(empty);
    EXPECT_EQ(decode_movable_list_state(kListIdx, str("a"), value.rest).error(),
              VornError(VornError::DecodeError{ctx + "value is not a list"}));
}

// A few bytes can announce billions of items; the decoder refuses more items than a table may
// hold rows before it builds any.
TEST(MovableListBytes, ItemCountsAreBounded) {
    // The first count goes on the sentinel row, the second on the visible item's. The largest
    // 64-bit count would wrap to 0 when one more item is added, so the total must be checked as it
    // grows.
    const struct {
        uint64_t first_invisible;
        uint64_t second_invisible;
    } cases[] = {
        {~uint64_t{0}, 0},
        {columnar::kMaxColumnValues + 1, 0},
        {0, columnar::kMaxColumnValues},  // the visible item counts too
    };
    for (const auto& c : cases) {
        Forged forged;
        columnar::DeltaRleEncoder invisible;
        invisible.push(c.first_invisible);
        invisible.push(c.second_invisible);
        forged.items[0] = std::move(invisible).finish();
        EXPECT_EQ(forged.decode_error(),
                  "Decode movable list state failed: invalid item: overflow error");
    }
}

// Every cut and every flipped bit of good bytes decodes or fails with an error; what decodes is
// whole and reads back the same.
TEST(MovableListBytes, CutAndFlippedBytesNeverBreakTheDecoder) {
    // A move, a set, a child container and an invisible item fill all four tables, so the damage
    // reaches each kind of column.
    MovableListState state(kListIdx);
    state.apply_local_op(insert(strs({"a", "b", "c"}), 0), op(1, 0, 0));
    state.apply_local_op(move(0, 2, lp(1, 0)), op(2, 3, 0));
    state.apply_local_op(set(lp(1, 1), child(1)), op(2, 4, 1));
    apply_and_show(state, MovableListInnerDelta{{retain(1), insert_items({op(3, 9, 0)})}, {}},
                   Mode::Import);
    const Bytes good = encode(state);
    const auto try_bytes = [](const Bytes& bytes) {
        const auto decoded = decode(bytes);
        if (!decoded) {
            // Damage must surface as a decoding error and not as one of another kind.
            EXPECT_NE(decoded.error().get<VornError::DecodeError>(), nullptr);
            return;
        }
        decoded->check();
        // States are compared here, not bytes, since damaged input that decodes need not be what
        // the encoder would write.
        const auto again = decode(encode(*decoded));
        // ASSERT_TRUE leaves only the lambda, which has to return void for it; the remaining
        // damaged copies are still tried.
        ASSERT_TRUE(again);
        EXPECT_EQ(*again, *decoded);
    };
    testing::for_each_damaged_copy(good, try_bytes);
}

}  // namespace
}  // namespace vorn
