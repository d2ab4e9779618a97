// A document's pieces for container store tests (arena, configuration, peer cell), local ops
// applied through ContainerState, and a filled state of every kind.
#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/arena.h"
#include "vorn/common/local_op.h"
#include "vorn/doc/config.h"
#include "vorn/oplog/local_op.h"
#include "vorn/state/store/container_state.h"
#include "vorn/state/store/container_store.h"
#include "vorn/state/store/container_wrapper.h"

namespace vorn::store_test {

// Builds the documents and container states that the store tests start from. A Doc owns one arena,
// configuration and peer cell, and root, apply and filled all work against them. filled creates a
// state and drives it through apply, which converts the op with the arena, takes its id from next
// and then moves next on by the op's length. Because next belongs to the document and not to a
// container, ops on several containers of one Doc continue a single run of counters.
inline constexpr PeerID kPeer = 7;

inline VornValue num(int64_t n) {
    return VornValue::from_i64(n);
}
inline VornValue str(std::string_view text) {
    return VornValue::from_str(text);
}

// The kinds a document holds, unknown included.
inline const ContainerType kKinds[] = {
    ContainerType::List, ContainerType::MovableList, ContainerType::Map,        ContainerType::Text,
    ContainerType::Tree, ContainerType::Counter,     ContainerType::unknown(9),
};

// A copy of a Doc shares the arena and peer cell through their pointers but gets its own next, so
// applying ops through both copies would hand out the same counters twice.
struct Doc {
    std::shared_ptr<SharedArena> arena = std::make_shared<SharedArena>();
    DocConfig config = DocConfig::new_default();
    PeerCell peer = std::make_shared<std::atomic<PeerID>>(kPeer);
    Counter next = 0;

    ContainerStore store() const { return ContainerStore(arena, config, peer); }

    // A root container, registered with its parent (none) recorded.
    ContainerIdx root(std::string_view name, ContainerType type) {
        const ContainerIdx idx = arena->register_container(ContainerID::new_root(name, type));
        arena->set_parent(idx, std::nullopt);
        return idx;
    }

    // One op of this peer's open transaction, as the document state applies it.
    void apply(ContainerState& state, LocalOpContent content) {
        // The conversion below moves content away, while local_op_len and apply_local_op still
        // need the op as given, so a copy is taken first.
        const LocalOpContent raw = content;
        const Op op = arena->convert_op_content(std::move(content), next, state.idx());
        // The lamport equals the counter, and filled relies on this when it builds IdLp values
        // from next.
        const IdFull id{kPeer, static_cast<Lamport>(next), next};
        next += static_cast<Counter>(local_op_len(raw));
        // ASSERT_TRUE returns from apply only, so after a refused op the test is marked failed but
        // filled still goes on to its next op.
        ASSERT_TRUE(state.apply_local_op(raw, op, id));
    }

    // A state of the index's kind holding a little of everything its kind can hold.
    ContainerState filled(ContainerIdx idx) {
        ContainerState state(idx, config.text_styles, *peer);
        switch (idx.get_type().kind()) {
            case ContainerType::Kind::List:
                apply(state,
                      LocalOpContent::Insert{
                          {num(1), str("two"), VornValue::from_double(3.5), num(4), num(5)}, 0});
                // With next starting at 0, "two" has counter 1, the id named here. The list is
                // left as 1, 3.5, 4, 5.
                apply(state,
                      ListOpContent::Delete{DeleteSpanWithId{ID{kPeer, 1}, DeleteSpan{1, 1}}});
                break;
            case ContainerType::Kind::MovableList: {
                // Taken before the insert advances next: a, b and c get the lamports first, first
                // + 1 and first + 2, by which the move and the set address them.
                const auto first = static_cast<Lamport>(next);
                apply(state, LocalOpContent::Insert{{str("a"), str("b"), str("c")}, 0});
                // Moving a from 0 to 2 turns a, b, c into b, c, a. The set then replaces b, so the
                // value ends as 9, "c", "a".
                apply(state, ListOpContent::Move{0, IdLp{first, kPeer}, 2});
                apply(state, ListOpContent::Set{IdLp{first + 1, kPeer}, num(9)});
                break;
            }
            case ContainerType::Kind::Map:
                apply(state, MapSet{InternalString("b"), str("x")});
                apply(state, MapSet{InternalString("a"), num(1)});
                apply(state, MapSet{InternalString("gone"), num(2)});
                // Setting no value deletes the key, so the map has two live keys and one deleted
                // entry.
                apply(state, MapSet{InternalString("gone"), std::nullopt});
                break;
            case ContainerType::Kind::Text:
                // The 11 counts code points, not the 15 bytes of the UTF-8 text.
                apply(state,
                      LocalOpContent::InsertText{"h\xC3\xA9llo w\xF0\x9F\x99\x82rld", 11, 0});
                apply(state,
                      ListOpContent::StyleStart{1, 4, InternalString("bold"),
                                                VornValue::from_bool(true), TextStyleInfo{0x84}});
                apply(state, ListOpContent::StyleEnd{});
                break;
            case ContainerType::Kind::Tree: {
                const auto op = [](TreeOp::Kind kind, TreeID target, std::optional<TreeID> parent,
                                   uint8_t key) {
                    std::optional<FractionalIndex> position;
                    // A delete carries no position, so the key passed for it is ignored.
                    if (kind != TreeOp::Kind::Delete) {
                        position = FractionalIndex::from_key_bytes(Bytes{key});
                    }
                    return std::make_shared<const TreeOp>(
                        TreeOp{kind, target, parent, std::move(position)});
                };
                // Node ids are worked out ahead of the ops, so they match the creating ops only if
                // each create advances next by exactly one.
                const TreeID a{kPeer, next}, b{kPeer, next + 1}, c{kPeer, next + 2};
                apply(state, op(TreeOp::Kind::Create, a, std::nullopt, 0x80));
                apply(state, op(TreeOp::Kind::Create, b, a, 0x80));
                apply(state, op(TreeOp::Kind::Create, c, std::nullopt, 0x90));
                // Leaves a at the top with b below it, and c known but deleted.
                apply(state, op(TreeOp::Kind::Delete, c, kDeletedTreeRoot, 0));
                break;
            }
            case ContainerType::Kind::Counter:
                apply(state, FutureContent::Counter{2.5});
                apply(state, FutureContent::Counter{-0.25});
                break;
            case ContainerType::Kind::Unknown:
                break;
        }
        return state;
    }
};

}  // namespace vorn::store_test
