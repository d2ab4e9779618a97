// Helpers shared by the change-block tests: a fixture that builds ops over one arena, a sample
// block that holds every kind of op, and a plain form of changes that compares changes decoded
// into another arena (whose text slices and value ranges differ) by what they hold.
#pragma once

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/encoding/change_block.h"
#include "vorn/encoding/op_content_codec.h"
#include "vorn/encoding/op_value.h"

namespace vorn {

// GoogleTest finds PrintTo by argument-dependent lookup, so this overload has to sit in the
// namespace of VornError and not in test.
inline void PrintTo(const VornError& error, std::ostream* out) {
    *out << debug(error);
}

namespace test {

using L = ListOpContent;

inline ContainerID root(std::string_view name, ContainerType type) {
    return ContainerID::root(InternalString(name), type);
}

// Tree ops are held through a shared pointer to const, so copies of an op can share one TreeOp
// without one of them changing it for the others.
inline TreeOpRef tree_op(TreeOp op) {
    return std::make_shared<const TreeOp>(std::move(op));
}

// Builds a change message. Change holds it by pointer, and a null pointer stands for no message,
// which differs from a pointer to an empty string.
inline std::shared_ptr<const std::string> text(std::string_view s) {
    return std::make_shared<const std::string>(s);
}

inline FractionalIndex position(std::initializer_list<uint8_t> bytes) {
    return FractionalIndex::from_key_bytes(Bytes(bytes));
}

// The timestamp is fixed at zero and the message is null, so tests that need either one fill in a
// Change themselves, as SampleBlock does.
inline Change make_change(ID id, Lamport lamport, Frontiers deps, std::vector<Op> ops) {
    return Change{.id = id,
                  .lamport = lamport,
                  .deps = std::move(deps),
                  .timestamp = 0,
                  .message = nullptr,
                  .ops = std::move(ops)};
}

// Ops over one arena; counters are given by the caller.
struct OpBuilder {
    // Held by reference, so the arena must outlive the builder. The ops keep slices and indices of
    // this arena and have to be read or encoded with the same one.
    SharedArena& arena;

    ContainerIdx idx(const ContainerID& id) { return arena.register_container(id); }

    // The length comes from the arena's character range, not from s.size(). The sample's first
    // text has 13 bytes but 11 characters, so it covers counters 100 to 110 and the next op must
    // start at 111.
    Op text(Counter counter, const ContainerID& c, uint32_t pos, std::string_view s) {
        auto alloc = arena.alloc_str(s);
        return {L(L::InsertText{alloc.slice, alloc.unicode_start,
                                alloc.unicode_end - alloc.unicode_start, pos}),
                counter, idx(c)};
    }
    // Each value takes one counter: three values inserted at 121 cover 121 to 123. The values move
    // into the arena and the op keeps just their range.
    Op values(Counter counter, const ContainerID& c, uint64_t pos, std::vector<VornValue> v) {
        return {L(L::Insert{arena.alloc_values(std::move(v)), pos}), counter, idx(c)};
    }
    // The op covers as many counters as len has magnitude, and a negative len deletes backward
    // from pos. start is the lowest deleted id in either direction.
    Op del(Counter counter, const ContainerID& c, ID start, int64_t pos, int64_t len) {
        return {L(L::Delete{{start, {pos, len}}}), counter, idx(c)};
    }
    // For content that needs no allocation by the builder. The container is still registered, so
    // that the op carries an index of this arena.
    Op content(Counter counter, const ContainerID& c, OpContent content) {
        return {std::move(content), counter, idx(c)};
    }
};

// An op as it reads without its arena: inserted values and text by what they hold.
struct PlainOp {
    struct Values {
        uint64_t pos;
        std::vector<VornValue> values;
        bool operator==(const Values&) const = default;
    };
    struct Text {
        uint32_t pos;
        std::string text;
        uint32_t unicode_len;
        bool operator==(const Text&) const = default;
    };
    // The full id and not the index, since an index has meaning only within the arena that gave it
    // out.
    ContainerID container;
    Counter counter;
    // Inserts are replaced by Values or Text, and other ops keep their OpContent. Variants holding
    // different alternatives compare unequal, so an insert that came back as another kind of op is
    // caught.
    std::variant<OpContent, Values, Text> content;
    bool operator==(const PlainOp&) const = default;
};

struct PlainChange {
    ID id;
    Lamport lamport;
    Frontiers deps;
    int64_t timestamp;
    // A copy of the string, so that messages compare by their text and not by pointer. A null
    // message becomes nullopt and stays distinct from an empty one.
    std::optional<std::string> message;
    std::vector<PlainOp> ops;
    bool operator==(const PlainChange&) const = default;
};

// The arena must be the one the changes were built over or decoded into, because ids, values and
// text are looked up through it.
inline std::vector<PlainChange> plain(const SharedArena& arena,
                                      const std::vector<Change>& changes) {
    std::vector<PlainChange> out;
    for (const Change& c : changes) {
        PlainChange p{c.id, c.lamport, c.deps, c.timestamp, std::nullopt, {}};
        if (c.message) p.message = *c.message;
        for (const Op& op : c.ops) {
            // Starts out with the op's own content, which the branches below overwrite for the two
            // insert kinds. Deletes, moves, styles and content that is not a list op pass through
            // unchanged.
            PlainOp plain_op{*arena.idx_to_id(op.container), op.counter, op.content};
            if (const auto* list = op.content.get<ListOpContent>()) {
                if (const auto* insert = list->get<L::Insert>()) {
                    plain_op.content = PlainOp::Values{
                        insert->pos, arena.get_values(insert->slice.start, insert->slice.end)};
                } else if (const auto* t = list->get<L::InsertText>()) {
                    // The slice's place in the arena is dropped here, as it may differ between two
                    // arenas that hold the same text. The character length is kept, so a wrong
                    // count still shows up as a difference.
                    plain_op.content =
                        PlainOp::Text{t->pos, std::string(t->slice.as_str()), t->unicode_len};
                }
            }
            p.ops.push_back(std::move(plain_op));
        }
        out.push_back(std::move(p));
    }
    return out;
}

// Prints a summary with the number of ops, so two changes that differ just in their message or
// inside an op look alike in a failure.
inline void PrintTo(const PlainChange& c, std::ostream* out) {
    *out << to_string(c.id) << " L" << c.lamport << " " << debug(c.deps) << " t" << c.timestamp
         << " ops " << c.ops.size();
}

// Peer 7 from counter 100 in three changes, with every kind of op a block holds.
struct SampleBlock {
    static constexpr PeerID kPeer = 7;
    const ContainerID text = root("text", ContainerType::Text);
    const ContainerID list = root("list", ContainerType::List);
    // Not a root, and its id names peer 3, so the block refers to a container that none of its own
    // ops creates. The counter container below does the same with peer 5.
    const ContainerID movable = ContainerID::normal(3, 1, ContainerType::MovableList);
    const ContainerID map = root("map", ContainerType::Map);
    const ContainerID tree = root("tree", ContainerType::Tree);
    const ContainerID counter = ContainerID::normal(5, 0, ContainerType::Counter);
    const ContainerID future = root("future", ContainerType::unknown(9));

    // Counters are written by hand and must run on without gaps, from op to op and from change to
    // change. Neighbouring ops must also not continue each other, or the decoder would fold them
    // and the round trip would return fewer ops than were built.
    std::vector<Change> build(SharedArena& arena) const {
        OpBuilder b{arena};
        const auto map_value = [] {
            ValueMap m;
            m.emplace("a", VornValue::from_i64(1));
            m.emplace("nested", VornValue::from_list({VornValue::null()}));
            return VornValue::from_map(std::move(m));
        };
        const auto unknown = [](int32_t prop, OwnedOpValue value) {
            return FutureContent(FutureContent::Unknown{
                prop, std::make_shared<const OwnedOpValue>(std::move(value))});
        };
        // Covers counters 100 to 120. The two texts lie next to each other in the arena, but the
        // second goes in at position 3 and not 11, so they stay separate. The deletes stay
        // separate because their ids belong to different peers.
        Change first{
            .id = {kPeer, 100},
            .lamport = 50,
            .deps = Frontiers::from_ids({{3, 9}, {4, 2}}),
            .timestamp = 1'700'000'000,
            .message = test::text("first \xE2\x9C\x8D"),
            .ops = {b.text(100, text, 0, "h\xC3\xA9llo w\xC3\xB6rld"), b.text(111, text, 3, "abc"),
                    b.del(114, text, {kPeer, 100}, 2, 3), b.del(117, text, {3, 20}, 5, -2),
                    b.content(119, text,
                              L(L::StyleStart{0, 4, InternalString("bold"),
                                              VornValue::from_bool(true), TextStyleInfo(0b110)})),
                    b.content(120, text, L(L::StyleEnd{}))},
        };
        // Covers 121 to 130. Its lamport is 80 although the first change, 21 counters from 50,
        // ends at 71, so lamports cannot be derived by counting ops. The null message sits between
        // two changes that have one.
        Change second{
            .id = {kPeer, 121},
            .lamport = 80,
            .deps = Frontiers::from_ids({{kPeer, 120}, {5, 1}}),
            .timestamp = 1'700'000'100,
            .message = nullptr,
            .ops = {b.values(121, list, 0,
                             {VornValue::from_i64(1), VornValue::from_str("two"),
                              VornValue::from_container(
                                  ContainerID::normal(kPeer, 123, ContainerType::Map))}),
                    b.del(124, list, {kPeer, 121}, 0, 1),
                    b.values(125, movable, 0, {VornValue::from_double(2.5)}),
                    b.content(126, movable, L(L::Move{0, {80, kPeer}, 3})),
                    b.content(127, movable, L(L::Set{{9, 3}, map_value()})),
                    b.content(128, map, MapSet{InternalString("title"), VornValue::from_str("x")}),
                    b.content(129, map, MapSet{InternalString("gone"), std::nullopt}),
                    b.content(130, map,
                              MapSet{InternalString("child"),
                                     VornValue::from_container(
                                         ContainerID::normal(kPeer, 130, ContainerType::Text))})},
        };
        const FractionalIndex p1 = position({0x50, 0x80});
        const FractionalIndex p2 = position({0x50, 0x81, 0x80});
        // Covers 131 to 141, so the block ends at 142. Node 131 is created, gets child 132, and
        // moves under {6, 4}, a node not created here; 132 is then deleted, which carries no
        // position. The negative timestamp checks that the sign survives.
        Change third{
            .id = {kPeer, 131},
            .lamport = 200,
            .deps = Frontiers(ID{kPeer, 130}),
            .timestamp = -5,
            .message = test::text("done"),
            .ops =
                {b.content(131, tree,
                           tree_op({TreeOp::Kind::Create, {kPeer, 131}, std::nullopt, p1})),
                 b.content(132, tree,
                           tree_op({TreeOp::Kind::Create, {kPeer, 132}, TreeID{kPeer, 131}, p2})),
                 b.content(133, tree,
                           tree_op({TreeOp::Kind::Move, {kPeer, 131}, TreeID{6, 4}, p1})),
                 b.content(
                     134, tree,
                     tree_op({TreeOp::Kind::Delete, {kPeer, 132}, kDeletedTreeRoot, std::nullopt})),
                 b.content(135, counter, FutureContent(FutureContent::Counter{2.0})),
                 b.content(136, counter, FutureContent(FutureContent::Counter{0.5})),
                 b.content(137, counter, FutureContent(FutureContent::Counter{-3.0})),
                 b.content(138, counter, FutureContent(FutureContent::Counter{1e10})),
                 b.content(139, future,
                           unknown(-4, OwnedOpValue::ElementSet{0, 5, VornValue::from_i64(1)})),
                 b.content(140, future, unknown(2, OwnedOpValue::Unknown{40, {1, 2, 3}})),
                 b.content(141, future, unknown(0, OwnedOpValue::Str{"opaque"}))},
        };
        // A braced list hands its elements to the vector as const, so the vector copies them; the
        // moves avoid a copy just on the way into the list.
        return {std::move(first), std::move(second), std::move(third)};
    }
};

}  // namespace test
}  // namespace vorn
