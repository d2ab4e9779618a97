// Documents holding every container kind, the values to compare them by, and the snapshot
// blobs of the tests of full and at-version snapshots.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "damaged_bytes.h"
#include "doc_import_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/handler/text_delta.h"
#include "vorn/state/locked_kv.h"

namespace vorn::snapshot_test {

using namespace doc_import_test;
using PosUnit = richtext::PosUnit;

// One round of edits of every kind, committed: map (with a nested list), list, styled text,
// counter, movable list (with a move) and tree (with a node's meta map).
inline void edit_every_kind(const VornDoc& doc, int round) {
    const std::string tag = std::to_string(round);
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("k" + tag, VornValue::from_i64(round)));
    const auto nested =
        map.insert_container("nested" + tag, Handler::new_detached(ContainerType::List));
    ASSERT_TRUE(nested);
    ASSERT_TRUE(nested->as_list()->insert(0, VornValue::from_str("in" + tag)));
    ASSERT_TRUE(get_list(doc, "l").insert(0, VornValue::from_i64(round)));
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "ab" + tag, PosUnit::Unicode));
    ASSERT_TRUE(text.mark(0, 2, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    ASSERT_TRUE(get_counter(doc, "c").increment(1.5));
    const MovableListHandler movable = get_movable_list(doc, "ml");
    ASSERT_TRUE(movable.insert(0, VornValue::from_str("x" + tag)));
    ASSERT_TRUE(movable.insert(1, VornValue::from_str("y" + tag)));
    ASSERT_TRUE(movable.move(0, 1));
    const TreeHandler tree = get_tree(doc, "tr");
    const auto node = tree.create_under(TreeParent::root());
    ASSERT_TRUE(node);
    const auto meta = tree.meta_map(*node);
    ASSERT_TRUE(meta);
    ASSERT_TRUE(meta->insert("name", VornValue::from_str("node" + tag)));
    commit_with(doc, CommitOptions{});
}

// What a document shows, root by root.
struct AllValues {
    VornValue map;
    VornValue list;
    std::vector<TextDelta> text;
    VornValue counter;
    VornValue movable;
    VornValue tree;
    bool operator==(const AllValues&) const = default;
};

inline void PrintTo(const AllValues& v, std::ostream* os) {
    *os << debug(v.map) << " " << debug(v.list) << " " << debug(v.counter) << " "
        << debug(v.movable) << " " << debug(v.tree);
}

// Reading registers the roots: read a document only after everything was imported into it.
inline AllValues all_values(const VornDoc& doc) {
    return {get_map(doc, "m").get_deep_value(),
            get_list(doc, "l").get_deep_value(),
            get_text(doc, "t").to_delta(),
            get_counter(doc, "c").get_value(),
            get_movable_list(doc, "ml").get_deep_value(),
            get_tree(doc, "tr").get_deep_value()};
}

inline Bytes snapshot_of(const VornDoc& doc) {
    Result<Bytes, VornEncodeError> blob = export_(doc, ExportMode::snapshot());
    EXPECT_TRUE(blob.has_value()) << blob.error().message();
    return blob ? *blob : Bytes();
}

inline Bytes snapshot_at(const VornDoc& doc, const Frontiers& version) {
    Result<Bytes, VornEncodeError> blob = export_(doc, ExportMode{ExportMode::SnapshotAt{version}});
    EXPECT_TRUE(blob.has_value()) << blob.error().message();
    return blob ? *blob : Bytes();
}

// Nothing loaded: no history, no container, no stored state, the empty version. (The open
// automatic transaction keeps the state from counting as empty.)
inline bool holds_nothing(const VornDoc& doc) {
    bool empty_oplog = false;
    {
        auto oplog = doc->op_log->lock();
        empty_oplog = oplog->vv().empty() && oplog->frontiers().empty();
    }
    bool empty_state = false;
    {
        auto state = doc->state->lock();
        empty_state = state->frontiers().empty() && lock_kv_is_empty(state->store().inner().kv());
    }
    const SharedArena& arena = *doc->arena;
    return empty_oplog && empty_state && arena.is_empty() && arena.lengths().container_count == 0 &&
           !doc.is_detached();
}

// The sections of an exported snapshot blob.
inline FastSnapshot sections_of(const Bytes& blob) {
    Result<FastSnapshot, VornError> read =
        read_fast_snapshot_body(ByteSpan(blob).subspan(kBlobHeaderLen));
    EXPECT_TRUE(read.has_value());
    return read ? *read : FastSnapshot{};
}

// Every truncation and bit flip of a snapshot blob is refused with the fresh document left
// empty, or taken whole. The body under a correct header tests the decoders on their own:
// whatever they take is a readable document, attached and at its latest version.
inline void expect_damage_refused_or_taken_whole(const Bytes& blob, const AllValues& expected) {
    const auto load = [](const Bytes& bytes, VornDoc& doc) {
        const auto result = import(doc, bytes);
        if (!result) {
            EXPECT_TRUE(holds_nothing(doc)) << result.error().message();
        }
        return result.has_value();
    };
    testing::for_each_damaged_copy(blob, [&](const Bytes& damaged) {
        VornDoc doc = peer_doc(B);
        if (load(damaged, doc)) {
            EXPECT_EQ(all_values(doc), expected);
        }
    });
    const Bytes body(blob.begin() + kBlobHeaderLen, blob.end());
    testing::for_each_damaged_copy(body, [&](const Bytes& damaged) {
        VornDoc doc = peer_doc(B);
        if (!load(wrap_body(EncodeMode::SnapshotBody, damaged), doc)) return;
        EXPECT_FALSE(doc.is_detached());
        EXPECT_EQ(doc.state_frontiers(), doc.oplog_frontiers());
        (void)all_values(doc);
    });
}

}  // namespace vorn::snapshot_test
