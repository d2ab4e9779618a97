/*
 * Builds the content of one decoded op: the container's type selects a branch, and the branch
 * accepts only the value kinds that belong to that type. Peers, keys and positions arrive as
 * indexes and are resolved through the block's tables, while deletions draw on a cursor shared by
 * the block's ops. Ops must therefore be passed in block order, or a deletion would pick up
 * another op's row.
 */
#include "vorn/encoding/op_content_codec.h"
#include "vorn/encoding/block_errors.h"

#include <memory>
#include <utility>

namespace vorn {

namespace {

using V = OpValue;
using L = ListOpContent;

// Indexes come straight from the encoded bytes, so each lookup is bounds-checked: with 3 peers,
// index 3 is refused.
template <class T>
Result<T, VornError> at(std::span<const T> table, uint64_t index) {
    if (index >= table.size()) return corrupt();
    return table[index];
}

// Positions, keys and element positions are the 32-bit pattern of the prop.
uint32_t prop_u32(int32_t prop) {
    return static_cast<uint32_t>(prop);
}

// The op's value only says that something is deleted; the start ID and the length come from the
// next delete row. The row counts as taken even when its peer index is then refused.
Result<OpContent, VornError> delete_content(DeleteStartCursor& deletes, const BlockTables& tables,
                                            int32_t prop) {
    const auto row = deletes.take();
    if (!row) return corrupt();
    const PeerID peer = TRY(at(tables.peers, row->peer_index));
    return L(L::Delete{{{peer, row->counter}, {prop, row->length}}});
}

Result<OpContent, VornError> text_content(V& value, DeleteStartCursor& deletes, SharedArena& arena,
                                          const BlockTables& tables, int32_t prop) {
    if (value.get<V::Null>()) return L(L::StyleEnd{});
    if (const auto* str = value.get<V::Str>()) {
        // The arena takes the text, so the content does not borrow from the block. The length is a
        // difference of unicode offsets, not a byte count.
        auto text = arena.alloc_str(str->text);
        return L(L::InsertText{std::move(text.slice), text.unicode_start,
                               text.unicode_end - text.unicode_start, prop_u32(prop)});
    }
    if (value.get<V::DeleteRange>()) return delete_content(deletes, tables, prop);
    if (auto* anchor = value.get<V::StyleAnchor>()) {
        // The value holds a length but the content holds an end: prop 4 with len 3 gives 4 and 7.
        return L(L::StyleStart{prop_u32(prop), prop_u32(prop) + anchor->len, std::move(anchor->key),
                               std::move(anchor->value), TextStyleInfo(anchor->info)});
    }
    return corrupt();
}

Result<OpContent, VornError> list_content(V& value, DeleteStartCursor& deletes, SharedArena& arena,
                                          const BlockTables& tables, int32_t prop, bool movable) {
    if (value.get<V::DeleteRange>()) return delete_content(deletes, tables, prop);
    if (auto* nested = value.get<V::Nested>()) {
        // Inserted elements come wrapped in a list, even a single one.
        if (nested->value.kind() != VornValue::Kind::List) return corrupt();
        const SliceRange range = arena.alloc_values(std::move(nested->value).take_list());
        return L(L::Insert{range, prop_u32(prop)});
    }
    // Both list types share the kinds above; moving and setting elements is for movable lists
    // alone.
    if (!movable) return corrupt();
    if (const auto* move = value.get<V::ElementMove>()) {
        const PeerID peer = TRY(at(tables.peers, move->peer_idx));
        return L(L::Move{static_cast<uint32_t>(move->from),
                         {static_cast<Lamport>(move->lamport), peer},
                         prop_u32(prop)});
    }
    if (auto* set = value.get<V::ElementSet>()) {
        const PeerID peer = TRY(at(tables.peers, set->peer_idx));
        return L(L::Set{{set->lamport, peer}, std::move(set->value)});
    }
    return corrupt();
}

Result<OpContent, VornError> tree_content(const V& value, const BlockTables& tables, ID op_id) {
    const auto* move = value.get<V::TreeMovePeer>();
    if (!move) return corrupt();
    const TreeID target{TRY(at(tables.peers, move->target_peer_idx)), move->target_counter};
    std::optional<TreeID> parent;
    if (move->parent)
        parent = TreeID{TRY(at(tables.peers, move->parent->peer_idx)), move->parent->counter};
    TreeOp op{TreeOp::Kind::Delete, target, parent, std::nullopt};
    // The deleted root as parent makes this a Delete, whose position index is not looked up. Other
    // ops, those without a parent included, need a valid position.
    if (parent != kDeletedTreeRoot) {
        op.position = TRY(at(tables.positions, move->position_idx));
        // A node carries the ID of the op that created it, so op (7, 12) creates node (7, 12), and
        // with another target it is a move.
        op.kind = target.id() == op_id ? TreeOp::Kind::Create : TreeOp::Kind::Move;
    }
    return TreeOpRef(std::make_shared<const TreeOp>(std::move(op)));
}

}  // namespace

Result<OpContent, VornError> op_content_from_value(const ContainerID& container, OpValue value,
                                                   DeleteStartCursor& deletes, SharedArena& arena,
                                                   const BlockTables& tables, int32_t prop,
                                                   ID op_id) {
    const ContainerType type = container.container_type();
    switch (type.kind()) {
        case ContainerType::Kind::Text:
            return text_content(value, deletes, arena, tables, prop);
        case ContainerType::Kind::Map: {
            // For a map the prop is a key index; -1 becomes 4294967295 and is held against the
            // table's size like the rest.
            InternalString key = TRY(at(tables.keys, prop_u32(prop)));
            // An absent value means the entry is deleted, which differs from an entry set to a
            // nested null.
            if (value.get<V::DeleteEntry>()) return MapSet{std::move(key), std::nullopt};
            auto* nested = value.get<V::Nested>();
            if (!nested) return corrupt();
            return MapSet{std::move(key), std::move(nested->value)};
        }
        case ContainerType::Kind::List:
        case ContainerType::Kind::MovableList:
            return list_content(value, deletes, arena, tables, prop,
                                type == ContainerType::MovableList);
        case ContainerType::Kind::Tree:
            return tree_content(value, tables, op_id);
        case ContainerType::Kind::Counter:
            // A counter accepts both number kinds and keeps a double, so 3 becomes 3.0.
            if (const auto* i = value.get<V::I64>()) {
                return FutureContent(FutureContent::Counter{static_cast<double>(i->value)});
            }
            if (const auto* f = value.get<V::F64>()) {
                return FutureContent(FutureContent::Counter{f->value});
            }
            return corrupt();
        case ContainerType::Kind::Unknown:
            // The content outlives the block's bytes, so the borrowed value is copied; the prop
            // stays as read, with no meaning assumed.
            return FutureContent(FutureContent::Unknown{
                prop, std::make_shared<const OwnedOpValue>(to_owned(std::move(value)))});
    }
    return corrupt();
}

}  // namespace vorn
