// Update blobs under a good checksum whose changes claim a history no peer makes: a change that
// does not follow its own peer's previous op is refused with nothing changed, and a change whose
// lamport disagrees with its deps takes the lamport its deps give, whether it is applied on
// arrival or after waiting for a dependency, so that receivers converge; a container of an
// unknown kind that a container index cannot keep is refused, one it keeps is not re-created
// by an undo, and a text delete whose position and ids disagree, an insert past the text's
// end, a tree op naming no earlier node of its tree, or an op on a container no earlier op
// made, is refused.
#include <algorithm>
#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "tools/fuzz/blob_damage.h"
#include "tools/fuzz/import_check.h"
#include "vorn/common/leb128.h"
#include "vorn/common/tree_op.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/change_block.h"
#include "vorn/encoding/op_value.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/log.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;

// An updates blob of `changes` (one peer, consecutive counters) as `sender`'s arena names them.
Bytes blob_of(const VornDoc& sender, const std::vector<Change>& changes) {
    const Bytes block = encode_block(*sender->arena, changes);
    Bytes body;
    write_leb128(body, block.size());
    body.insert(body.end(), block.begin(), block.end());
    return wrap_body(EncodeMode::UpdatesBody, body);
}

// `peer`'s changes, one commit of one map write each.
VornDoc writer(PeerID peer, int commits) {
    const VornDoc doc = peer_doc(peer);
    for (int i = 0; i < commits; ++i) {
        EXPECT_TRUE(get_map(doc, "m").insert("k", VornValue::from_i64(peer * 10 + i)));
        commit(doc);
    }
    return doc;
}

// Accepted, leaving a document that passes the import check (its state replayed from its
// history too when `replays_to_state`), or refused as corrupt data, as `refused` says.
void expect_import_answer(const VornDoc& doc, const Result<ImportStatus, VornError>& result,
                          bool refused, bool replays_to_state) {
    if (!refused) {
        ASSERT_TRUE(result.has_value()) << result.error().message();
        const std::optional<std::string> fault = import_check::check(doc, replays_to_state);
        EXPECT_FALSE(fault.has_value()) << *fault;
        return;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), VornError{VornError::DecodeDataCorruptionError{}})
        << result.error().message();
}

TEST(DocForgedHistory, AChangeThatSkipsItsOwnPeersLastOpIsRefused) {
    const VornDoc a = writer(A, 3);
    std::vector<Change> changes;
    // One change per op, whether the store merged the commits or not.
    for (Counter c = 0; c < 3; ++c) {
        const Change stored = *change_at(a, ID{A, c});
        const auto at = static_cast<uint64_t>(c - stored.id.counter);
        changes.push_back(stored.slice(at, at + 1));
    }
    // The third change claims no deps: its peer's earlier ops are not before it.
    changes[2].deps = Frontiers();
    changes[2].lamport = 0;
    const Bytes blob = blob_of(a, changes);
    for (const bool holds_part : {false, true}) {
        SCOPED_TRACE(holds_part);
        const VornDoc b = writer(B, 1);
        if (holds_part) {
            ASSERT_TRUE(import(b, updates_in(a, {IdSpan{A, {0, 1}}})));
        }
        const DocFingerprint before = fingerprint(b);
        const auto result = import(b, blob);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), VornError{VornError::DecodeDataCorruptionError{}});
        EXPECT_EQ(fingerprint(b), before);
    }
}

TEST(DocForgedHistory, AForgedLamportGivesWayToTheDepsOnEveryPath) {
    // A writes first; B writes after A with a lamport far above what A's op gives; C writes
    // concurrently, three times, so that its last write outranks B's true lamport only.
    const VornDoc a = writer(A, 1);
    const VornDoc b = writer(B, 0);
    ASSERT_TRUE(import(b, updates_since(a, {})));
    EXPECT_TRUE(get_map(b, "m").insert("k", VornValue::from_str("b")));
    commit(b);
    Change forged = *change_at(b, ID{B, 0});
    forged.lamport = 100;
    const Bytes from_b = blob_of(b, {forged});
    const VornDoc c = writer(B + 1, 3);

    // One receiver takes B's change once its dep is there, the other before.
    const VornDoc in_order = peer_doc(B + 2);
    ASSERT_TRUE(import(in_order, updates_since(a, {})));
    ASSERT_TRUE(import(in_order, from_b));
    const VornDoc waiting = peer_doc(B + 3);
    ASSERT_TRUE(import(waiting, from_b));
    ASSERT_TRUE(import(waiting, updates_since(a, {})));
    for (const VornDoc* doc : {&in_order, &waiting})
        ASSERT_TRUE(import(*doc, updates_since(c, {})));
    EXPECT_EQ(get_map(in_order, "m").get_deep_value(), get_map(waiting, "m").get_deep_value());
    EXPECT_EQ(get_map(waiting, "m").get_deep_value().as_map().at("k"),
              VornValue::from_i64((B + 1) * 10 + 2));
}

// A document would hold such a container under a reduced kind and store it under a kind its id
// does not name, so that its snapshot would not load again.
TEST(DocForgedHistory, ContainersOfUnknownKindsAboveFifteenAreRefused) {
    struct Case {
        uint8_t kind;
        bool child;  // the container is a map value; otherwise an op writes to it as a root
        bool refused;
    };
    const Case cases[] = {
        {15, false, false}, {15, true, false},  {16, false, true},
        {40, true, true},   {181, false, true}, {181, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.kind} << (c.child ? " child" : " root"));
        const VornDoc sender = peer_doc(A);
        SharedArena& arena = *sender->arena;
        const ContainerType type = ContainerType::unknown(c.kind);
        const Op op =
            c.child ? Op{MapSet{InternalString("k"),
                                VornValue::from_container(ContainerID::normal(A, 0, type))},
                         0,
                         arena.register_container(
                             ContainerID::root(InternalString("m"), ContainerType::Map))}
                    : Op{FutureContent(FutureContent::Unknown{
                             0, std::make_shared<const OwnedOpValue>(OwnedOpValue::Str{"x"})}),
                         0, arena.register_container(ContainerID::root(InternalString("u"), type))};
        const Bytes blob = blob_of(sender, {Change{.id = {A, 0},
                                                   .lamport = 0,
                                                   .deps = Frontiers(),
                                                   .timestamp = 0,
                                                   .message = nullptr,
                                                   .ops = {op}}});
        const VornDoc b = writer(B, 1);
        const DocFingerprint before = fingerprint(b);
        expect_import_answer(b, import(b, blob), c.refused, true);
        if (c.refused) {
            EXPECT_EQ(fingerprint(b), before);
        }
    }
}

// Undoing the removal of a map child of a kind this build does not know would need a new
// container of that kind: the undo fails and the document stays as it was.
TEST(DocForgedHistory, AnUndoDoesNotReCreateAChildOfAnUnknownKind) {
    const VornDoc sender = peer_doc(A);
    SharedArena& arena = *sender->arena;
    const ContainerID child = ContainerID::normal(A, 0, ContainerType::unknown(15));
    const Op op{
        MapSet{InternalString("k"), VornValue::from_container(child)}, 0,
        arena.register_container(ContainerID::root(InternalString("m"), ContainerType::Map))};
    const Bytes blob = blob_of(sender, {Change{.id = {A, 0},
                                               .lamport = 0,
                                               .deps = Frontiers(),
                                               .timestamp = 0,
                                               .message = nullptr,
                                               .ops = {op}}});
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, blob));
    UndoManager undo(b);
    ASSERT_TRUE(get_map(b, "m").delete_("k"));
    commit(b);
    const RootValues before = root_values(b);
    std::vector<std::string> warnings;
    const LogSink previous =
        set_log_sink([&](const LogEvent& e) { warnings.push_back(e.message + " " + e.fields); });
    const Result<bool, VornError> undone = undo.undo();
    set_log_sink(previous);
    // The revert that cannot apply is a warning; it made nothing, so nothing was undone.
    EXPECT_EQ(undone, (Result<bool, VornError>(false)));
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "Undo Failed NotImplemented(\"a detached container of an unknown kind\")"}));
    EXPECT_EQ(root_values(b), before);
}

// A snapshot whose state section is `body`'s with `edit` applied to the entry of the root
// `name` of `type`.
Bytes with_root_entry_edited(ByteSpan body, const char* name, ContainerType type,
                             const std::function<void(kv::KvPair&)>& edit) {
    const Bytes key = ContainerID::new_root(name, type).to_bytes();
    const std::optional<Bytes> out = blob_damage::with_entries_edited(
        body, blob_damage::Section::State, [&](std::vector<kv::KvPair>& entries) {
            for (kv::KvPair& entry : entries) {
                if (std::ranges::equal(entry.first.span(), key)) edit(entry);
            }
        });
    EXPECT_TRUE(out.has_value());
    return wrap_body(EncodeMode::SnapshotBody, out ? *out : Bytes());
}

// A snapshot of `source` whose op log section holds `changes` (one peer, from counter 0) in
// place of the history: the state section is the source's own.
Bytes snapshot_with_history(const VornDoc& source, const std::vector<Change>& changes) {
    ChangeStore store(source->arena, source->config.change_merge_interval);
    for (const Change& change : changes)
        store.insert_change(change, false, false, nullptr);
    const ID last = changes.back().id_last();
    VersionVector vv;
    vv.set(last.peer, last.counter + 1);
    const Bytes good = *export_(source, ExportMode::snapshot());
    FastSnapshot sections = *read_fast_snapshot_body(ByteSpan(good).subspan(kBlobHeaderLen));
    sections.oplog = store.encode_all(vv, Frontiers(last));
    Bytes body;
    write_fast_snapshot_body(sections, body);
    return wrap_body(EncodeMode::SnapshotBody, body);
}

// A delete names its atoms twice, by position and by id. Applied by position, one whose ids
// stand elsewhere removes other atoms, a style's start among them, and leaves a text whose
// snapshot does not load; one that runs past the text's end leaves a history no document
// takes again. An insert or a style start past the text's end places its atom where no
// replica's text reaches. Such a change is refused with nothing changed, in an update and in a
// snapshot's history alike, where the stored state would hide it until a peer replays it.
TEST(DocForgedHistory, ATextDeleteOrInsertThatDisagreesWithItsTextIsRefused) {
    using PosUnit = TextHandler::PosUnit;
    // A writes "abcd", makes "bc" bold, types "e" at the end, makes it italic and deletes "c";
    // B writes into its own text concurrently, so that A's history is replayed among B's atoms.
    const VornDoc a = peer_doc(A);
    const TextHandler text = get_text(a, "t");
    ASSERT_TRUE(text.insert(0, "abcd", PosUnit::Unicode));
    ASSERT_TRUE(text.mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit(a);
    const Counter inserted_at = vv_of(a).get_or_zero(A);
    ASSERT_TRUE(text.insert(4, "e", PosUnit::Unicode));
    commit(a);
    const Counter styled_at = vv_of(a).get_or_zero(A);
    ASSERT_TRUE(text.mark(4, 5, "italic", VornValue::from_bool(true), PosUnit::Unicode));
    commit(a);
    const Counter deleted_at = vv_of(a).get_or_zero(A);
    ASSERT_TRUE(text.delete_(2, 1, PosUnit::Unicode));
    commit(a);
    // One change per atom, whether the store merged the commits or not.
    std::vector<Change> history;
    for (Counter c = 0; c <= deleted_at; ++c) {
        const Change stored = *change_at(a, ID{A, c});
        const auto at = static_cast<uint64_t>(c - stored.id.counter);
        history.push_back(stored.slice(at, at + 1));
    }
    const auto content_at = [&](Counter c) {
        return *history[static_cast<size_t>(c)].ops[0].content.get<ListOpContent>();
    };
    ASSERT_NE(content_at(styled_at).get<ListOpContent::StyleStart>(), nullptr);
    ASSERT_NE(content_at(deleted_at).get<ListOpContent::Delete>(), nullptr);
    ASSERT_NE(content_at(inserted_at).get<ListOpContent::InsertText>(), nullptr);

    // "e" goes after a, start, b, c, end, d; its style's start before it, at the end of those
    // seven. The delete names c.
    enum class Forged : uint8_t { StyleStart, Delete, Insert };
    struct Case {
        const char* name;
        Forged op;
        int64_t pos_shift;
        Counter id_shift;   // of a delete
        int64_t len_shift;  // of a delete
        bool refused;
    };
    const Case cases[] = {
        {"as written", Forged::Delete, 0, 0, 0, false},
        {"d, named by position and ids", Forged::Delete, 2, 1, 0, false},
        {"ids of another atom", Forged::Delete, 0, -2, 0, true},
        {"position of the style start", Forged::Delete, -2, 0, 0, true},
        {"position past the text's end", Forged::Delete, 10, 0, 0, true},
        {"d and two atoms past the text's end", Forged::Delete, 2, 1, 2, true},
        {"an insert as written", Forged::Insert, 0, 0, 0, false},
        {"an insert one past the text's end", Forged::Insert, 1, 0, 0, true},
        {"an insert far past the text's end", Forged::Insert, 1000, 0, 0, true},
        {"a style start as written", Forged::StyleStart, 0, 0, 0, false},
        {"a style start past the text's end", Forged::StyleStart, 2, 0, 0, true},
    };
    const auto forge = [&](const Case& c) {
        const Counter at = c.op == Forged::Delete   ? deleted_at
                           : c.op == Forged::Insert ? inserted_at
                                                    : styled_at;
        const ListOpContent written = content_at(at);
        std::optional<ListOpContent> changed;
        if (const auto* del = written.get<ListOpContent::Delete>()) {
            ListOpContent::Delete moved = *del;
            moved.span.span.pos += c.pos_shift;
            moved.span.span.signed_len += c.len_shift;
            moved.span.id_start.counter += c.id_shift;
            changed.emplace(moved);
        } else if (const auto* insert = written.get<ListOpContent::InsertText>()) {
            ListOpContent::InsertText moved = *insert;
            moved.pos += static_cast<uint32_t>(c.pos_shift);
            changed.emplace(moved);
        } else {
            ListOpContent::StyleStart moved = *written.get<ListOpContent::StyleStart>();
            moved.start += static_cast<uint32_t>(c.pos_shift);
            changed.emplace(moved);
        }
        std::vector<Change> forged = history;
        Op& op = forged[static_cast<size_t>(at)].ops[0];
        op = Op{std::move(*changed), op.counter, op.container};
        return forged;
    };
    // The update goes to a writer with text of its own, whose replay weighs the ids, and to a
    // fresh document, which replays one writer's history in one pass; a document holding the
    // history up to "e" takes the rest in one pass from its text, or, with text of its own
    // too, replays it from that common part. Sent without the delete, the part after "e" reaches
    // no atom of the text the receiver held: with a map write of its own, it is replayed from the
    // common part onto that text; with text of its own, whose text is no longer the common
    // part's, from the whole history.
    struct Receiver {
        const char* name;
        bool holds_first_part;
        bool own_text;
        bool own_map_write;
        bool sent_without_the_delete = false;
    };
    const Receiver receivers[] = {
        {"own text", false, true, false},
        {"fresh document", false, false, false},
        {"holds the first part", true, false, false},
        {"holds the first part and own text", true, true, false},
        {"holds the first part and a map write of its own", true, false, true},
        {"holds the first part and own text, sent no delete", true, true, false, true},
        {"holds the first part and a map write of its own, sent no delete", true, false, true,
         true},
    };
    const std::vector<Change> first_part(history.begin(), history.begin() + inserted_at);
    for (const Receiver& r : receivers) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ", " + c.name);
            if (r.sent_without_the_delete && c.op == Forged::Delete) continue;
            const VornDoc b = peer_doc(B);
            if (r.holds_first_part) {
                ASSERT_TRUE(import(b, blob_of(a, first_part)));
            }
            if (r.own_text) {
                ASSERT_TRUE(get_text(b, "t").insert(0, "xy", PosUnit::Unicode));
                commit(b);
            }
            if (r.own_map_write) {
                ASSERT_TRUE(get_map(b, "m").insert("k", VornValue::from_i64(1)));
                commit(b);
            }
            // Reading a fresh document would register roots it must not hold afterwards.
            const bool fresh = !r.holds_first_part && !r.own_text;
            const std::optional<DocFingerprint> before =
                fresh ? std::nullopt : std::optional(fingerprint(b));
            std::vector<Change> sent = forge(c);
            if (r.sent_without_the_delete) sent.erase(sent.begin() + deleted_at, sent.end());
            if (r.holds_first_part) sent.erase(sent.begin(), sent.begin() + inserted_at);
            expect_import_answer(b, import(b, blob_of(a, sent)), c.refused, true);
            if (!c.refused) continue;
            if (before) {
                EXPECT_EQ(fingerprint(b), *before);
            } else {
                EXPECT_TRUE(b->op_log->lock()->vv().empty());
                EXPECT_EQ(b->arena->lengths().container_count, 0u);
            }
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("snapshot, ") + c.name);
        const std::vector<Change> forged = forge(c);
        const VornDoc fresh = peer_doc(B);
        // The stored state is the source's own: only its own delete replays to it, and a state
        // that its history does not give is refused too.
        const bool replays_to_state = c.pos_shift == 0 && c.id_shift == 0;
        expect_import_answer(fresh, import(fresh, snapshot_with_history(a, forged)),
                             c.refused || !replays_to_state, true);
        if (c.refused) {
            EXPECT_TRUE(fresh->op_log->lock()->vv().empty());
        }
    }
}

// A list insert past the list's end places its element where no replica's list reaches: a
// document that takes it hands on a history no fresh document takes.
TEST(DocForgedHistory, AListInsertPastTheListsEndIsRefused) {
    struct Case {
        bool movable;
        uint32_t pos_shift;
    };
    const Case cases[] = {{false, 0}, {false, 1}, {false, 100}, {true, 0}, {true, 1}, {true, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.movable ? "movable, " : "") << c.pos_shift);
        // A writes 1 and then 2 after it, one change each.
        const VornDoc a = peer_doc(A);
        for (const int64_t value : {1, 2}) {
            const uint64_t end = static_cast<uint64_t>(value - 1);
            ASSERT_TRUE(c.movable ? get_movable_list(a, "l").insert(end, VornValue::from_i64(value))
                                  : get_list(a, "l").insert(end, VornValue::from_i64(value)));
            commit(a);
        }
        const Change stored = *change_at(a, ID{A, 0});
        std::vector<Change> history{stored.slice(0, 1), stored.slice(1, 2)};
        if (stored.atom_len() == 1) history[1] = *change_at(a, ID{A, 1});
        Op& op = history[1].ops[0];
        ListOpContent::Insert moved =
            *op.content.get<ListOpContent>()->get<ListOpContent::Insert>();
        moved.pos += c.pos_shift;
        op = Op{ListOpContent(moved), op.counter, op.container};
        const bool refused = c.pos_shift > 0;

        // The second change goes to a fresh document, which replays the whole list, and to
        // documents holding the first change or items of their own, whose lists the forged
        // insert reaches.
        struct Receiver {
            const char* name;
            bool holds_first_part;
            bool own_items;
        };
        const Receiver receivers[] = {
            {"fresh document", false, false},
            {"holds the first part", true, false},
            {"own items", false, true},
        };
        for (const Receiver& r : receivers) {
            SCOPED_TRACE(r.name);
            const VornDoc b = peer_doc(B);
            if (r.holds_first_part) {
                ASSERT_TRUE(import(b, blob_of(a, {history[0]})));
            }
            if (r.own_items) {
                for (const uint64_t at : {0, 1}) {
                    ASSERT_TRUE(c.movable
                                    ? get_movable_list(b, "l").insert(at, VornValue::from_i64(9))
                                    : get_list(b, "l").insert(at, VornValue::from_i64(9)));
                }
                commit(b);
            }
            // Reading a fresh document would register roots it must not hold afterwards.
            const bool fresh = !r.holds_first_part && !r.own_items;
            const std::optional<DocFingerprint> before =
                fresh ? std::nullopt : std::optional(fingerprint(b));
            const std::vector<Change> sent(history.begin() + (r.holds_first_part ? 1 : 0),
                                           history.end());
            expect_import_answer(b, import(b, blob_of(a, sent)), refused, true);
            if (!refused) continue;
            if (before) {
                EXPECT_EQ(fingerprint(b), *before);
            } else {
                EXPECT_TRUE(b->op_log->lock()->vv().empty());
            }
        }
        // The stored state is the source's own, which hides the forged place.
        const VornDoc loaded = peer_doc(B);
        expect_import_answer(loaded, import(loaded, snapshot_with_history(a, history)), refused,
                             !refused);
        if (refused) {
            EXPECT_TRUE(loaded->op_log->lock()->vv().empty());
        }
    }
}

// A snapshot's stored state that its own history does not give, the state section's entries
// edited and stored again under sound checksums: a peer replaying the history would show
// another value, so the load refuses it and leaves nothing. The counter's increments add up to
// -175; "t" loses a letter in its history and "u" never does; no op writes "d" or "v".
TEST(DocForgedHistory, ALoadedStateThatItsHistoryDoesNotGiveIsRefused) {
    using PosUnit = TextHandler::PosUnit;
    const VornDoc a = peer_doc(A);
    ASSERT_TRUE(get_counter(a, "c").increment(-100));
    ASSERT_TRUE(get_counter(a, "c").increment(-75));
    ASSERT_TRUE(get_text(a, "t").insert(0, "hello", PosUnit::Unicode));
    ASSERT_TRUE(get_text(a, "u").insert(0, "world", PosUnit::Unicode));
    commit(a);
    ASSERT_TRUE(get_text(a, "t").delete_(0, 1, PosUnit::Unicode));
    commit(a);
    const Bytes good = *export_(a, ExportMode::snapshot());
    const ByteSpan body = ByteSpan(good).subspan(kBlobHeaderLen);

    using Edit = std::function<void(kv::KvPair&)>;
    const auto edited = [&](const char* name, ContainerType type, const Edit& edit) {
        return with_root_entry_edited(body, name, type, edit);
    };
    // The counter's value is the last 8 bytes of its entry, a little-endian double.
    const auto counter_reads = [&](double value) {
        return edited("c", ContainerType::Counter, [&](kv::KvPair& entry) {
            const auto bits = std::bit_cast<uint64_t>(value);
            for (size_t i = 0; i < 8; ++i)
                blob_damage::set_value_byte(entry, entry.second.size() - 8 + i,
                                            static_cast<uint8_t>(bits >> (8 * i)));
        });
    };
    // The last letter of `word` in the text's stored bytes becomes an x.
    const auto text_swaps = [&](const char* name, std::string_view word) {
        return edited(name, ContainerType::Text, [&](kv::KvPair& entry) {
            const size_t at = as_text(entry.second.span()).find(word);
            ASSERT_NE(at, std::string_view::npos);
            blob_damage::set_value_byte(entry, at + word.size() - 1, 'x');
        });
    };
    // The entry of the root `name` stored again as that of the root `copy`, which no op writes.
    const auto copied = [&](const char* name, const char* copy, ContainerType type) {
        const Bytes key = ContainerID::new_root(name, type).to_bytes();
        const std::optional<Bytes> out = blob_damage::with_entries_edited(
            body, blob_damage::Section::State, [&](std::vector<kv::KvPair>& entries) {
                for (const kv::KvPair& entry : entries) {
                    if (!std::ranges::equal(entry.first.span(), key)) continue;
                    kv::KvPair again{kv::SharedBytes(ContainerID::new_root(copy, type).to_bytes()),
                                     entry.second};
                    entries.push_back(std::move(again));
                    return;
                }
            });
        EXPECT_TRUE(out.has_value());
        return wrap_body(EncodeMode::SnapshotBody, out ? *out : Bytes());
    };
    struct Case {
        const char* name;
        Bytes blob;
        bool refused;
    };
    const Case cases[] = {
        {"as stored", Bytes(good), false},
        {"a counter its history never moves, reading -175",
         copied("c", "d", ContainerType::Counter), true},
        {"a text its history never writes, holding letters", copied("u", "v", ContainerType::Text),
         true},
        {"the counter reading its sum", counter_reads(-175), false},
        {"the counter reading 0", counter_reads(0), true},
        {"the counter one off", counter_reads(-174), true},
        {"a letter of the text that loses one", text_swaps("t", "ello"), true},
        {"a letter of the text that never does", text_swaps("u", "world"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc fresh = peer_doc(B);
        expect_import_answer(fresh, import(fresh, c.blob), c.refused, true);
        if (c.refused) {
            EXPECT_TRUE(fresh->op_log->lock()->vv().empty());
            EXPECT_EQ(fresh->arena->lengths().container_count, 0u);
        }
    }
}


// The same for a text two writers edited concurrently, then merged, with and without a style
// set: the stored state must be the merge, not a writer's own text before it, nor the merge with
// a letter changed. A holds "hello world"; then A types "big " into the middle and deletes the
// "h" (and marks "big" bold) while B types "new " at the same place.
class ConcurrentHistoryState : public ::testing::TestWithParam<bool> {};

TEST_P(ConcurrentHistoryState, ALoadedStateThatItsConcurrentHistoryDoesNotGiveIsRefused) {
    using PosUnit = TextHandler::PosUnit;
    const VornDoc a = peer_doc(A);
    ASSERT_TRUE(get_text(a, "t").insert(0, "hello world", PosUnit::Unicode));
    commit(a);
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, updates_since(a, {})));
    ASSERT_TRUE(get_text(a, "t").insert(6, "big ", PosUnit::Unicode));
    ASSERT_TRUE(get_text(a, "t").delete_(0, 1, PosUnit::Unicode));
    if (GetParam()) {
        ASSERT_TRUE(
            get_text(a, "t").mark(5, 8, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    }
    commit(a);
    ASSERT_TRUE(get_text(b, "t").insert(6, "new ", PosUnit::Unicode));
    commit(b);
    const Bytes a_alone = *export_(a, ExportMode::snapshot());
    const Bytes b_alone = *export_(b, ExportMode::snapshot());
    const VersionVector b_had = vv_of(b);
    ASSERT_TRUE(import(a, updates_since(b, {})));
    ASSERT_TRUE(import(b, updates_since(a, b_had)));
    ASSERT_EQ(get_text(a, "t").get_value().as_string(), get_text(b, "t").get_value().as_string());
    const Bytes merged = *export_(a, ExportMode::snapshot());
    const ByteSpan body = ByteSpan(merged).subspan(kBlobHeaderLen);
    const Bytes key = ContainerID::new_root("t", ContainerType::Text).to_bytes();

    using Edit = std::function<void(kv::KvPair&)>;
    const auto edited = [&](const Edit& edit) {
        return with_root_entry_edited(body, "t", ContainerType::Text, edit);
    };
    // The last letter of `word` in the text's stored bytes becomes an x.
    const auto text_swaps = [&](std::string_view word) {
        return edited([&](kv::KvPair& entry) {
            const size_t at = as_text(entry.second.span()).find(word);
            ASSERT_NE(at, std::string_view::npos);
            blob_damage::set_value_byte(entry, at + word.size() - 1, 'x');
        });
    };
    // The text's entry as the snapshot `alone` of one writer stored it.
    const auto text_of = [&](const Bytes& alone) {
        std::optional<kv::SharedBytes> own;
        (void)blob_damage::with_entries_edited(
            ByteSpan(alone).subspan(kBlobHeaderLen), blob_damage::Section::State,
            [&](std::vector<kv::KvPair>& entries) {
                for (const kv::KvPair& entry : entries) {
                    if (std::ranges::equal(entry.first.span(), key)) own = entry.second;
                }
            });
        EXPECT_TRUE(own.has_value());
        return edited([&](kv::KvPair& entry) { entry.second = own.value_or(entry.second); });
    };
    struct Case {
        const char* name;
        Bytes blob;
        bool refused;
    };
    const Case cases[] = {
        {"as stored", Bytes(merged), false},
        {"a letter of the word the first writer typed", text_swaps("big"), true},
        {"a letter of the word the second writer typed", text_swaps("new"), true},
        {"a letter neither writer's edits touch", text_swaps("world"), true},
        {"the text as the first writer held it before the merge", text_of(a_alone), true},
        {"the text as the second writer held it before the merge", text_of(b_alone), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc fresh = peer_doc(B);
        expect_import_answer(fresh, import(fresh, c.blob), c.refused, true);
        if (c.refused) {
            EXPECT_TRUE(fresh->op_log->lock()->vv().empty());
            EXPECT_EQ(fresh->arena->lengths().container_count, 0u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DocForgedHistory, ConcurrentHistoryState, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& styled) {
                             return styled.param ? "Styled" : "Plain";
                         });

// A tree op names nodes by id: a move of a node its tree never created (or created in another
// tree), or a node placed under a parent that is no earlier node of the same tree, is what a
// damaged change carries. A document holding the first part of the history applied such a
// move where a fresh replay ignored it, so that the two showed other trees; it is refused with
// nothing changed, and so is the whole history sent to a fresh document.
TEST(DocForgedHistory, ATreeOpNamingNoEarlierNodeOfItsTreeIsRefused) {
    // A creates n1 and n2 in "tr", writes a map key and creates n3 in "other"; then moves n1
    // under n2.
    const VornDoc a = peer_doc(A);
    const TreeHandler tree = get_tree(a, "tr");
    const TreeID n1 = *tree.create_under(TreeParent::root());
    const TreeID n2 = *tree.create_under(TreeParent::root());
    ASSERT_TRUE(get_map(a, "m").insert("k", VornValue::from_i64(1)));
    const TreeID n3 = *get_tree(a, "other").create_under(TreeParent::root());
    commit(a);
    const Counter moved_at = vv_of(a).get_or_zero(A);
    ASSERT_TRUE(tree.move_to_end(n1, TreeParent::node(n2)));
    commit(a);
    // One change per op, whether the store merged the commits or not.
    std::vector<Change> history;
    for (Counter c = 0; c <= moved_at; ++c) {
        const Change stored = *change_at(a, ID{A, c});
        const auto at = static_cast<uint64_t>(c - stored.id.counter);
        history.push_back(stored.slice(at, at + 1));
    }
    const TreeID map_write{A, 2};
    ASSERT_NE(history[2].ops[0].content.get<MapSet>(), nullptr);
    struct Case {
        const char* name;
        TreeID target;
        TreeID parent;
        bool refused;
    };
    const Case cases[] = {
        {"as written", n1, n2, false},
        {"under a node never created", n1, TreeID{A, 1000}, true},
        {"under an op that made no node", n1, map_write, true},
        {"under a node of another tree", n1, n3, true},
        {"a node of another tree", n3, n2, true},
        {"under its own op", n1, TreeID{A, moved_at}, true},
    };
    for (const bool holds_first_part : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(holds_first_part ? "holds the first part, " : "fresh, ") +
                         c.name);
            std::vector<Change> sent = history;
            Op& op = sent.back().ops[0];
            TreeOp moved = **op.content.get<std::shared_ptr<const TreeOp>>();
            moved.target = c.target;
            moved.parent = c.parent;
            op = Op{OpContent(std::make_shared<const TreeOp>(moved)), op.counter, op.container};
            const VornDoc b = peer_doc(B);
            std::optional<DocFingerprint> before;
            if (holds_first_part) {
                const std::vector<Change> first_part(sent.begin(), sent.end() - 1);
                ASSERT_TRUE(import(b, blob_of(a, first_part)));
                sent.erase(sent.begin(), sent.end() - 1);
                before = fingerprint(b);
            }
            expect_import_answer(b, import(b, blob_of(a, sent)), c.refused, true);
            if (!c.refused) continue;
            if (before) {
                EXPECT_EQ(fingerprint(b), *before);
            } else {
                EXPECT_TRUE(b->op_log->lock()->vv().empty());
            }
        }
    }
}


// An op on a container that is no root must come after the op that made that container: ops
// written to a container no op made had a document holding part of the history save a state
// that did not load again. Refused with nothing changed, as is the whole history.
TEST(DocForgedHistory, AnOpOnAContainerNoEarlierOpMadeIsRefused) {
    // A increments "c", writes a map key and makes a list under it; then increments "c" again.
    const VornDoc a = peer_doc(A);
    ASSERT_TRUE(get_counter(a, "c").increment(1));
    ASSERT_TRUE(get_map(a, "m").insert("k", VornValue::from_i64(1)));
    ASSERT_TRUE(get_map(a, "m").insert_container("l", Handler::new_detached(ContainerType::List)));
    commit(a);
    const Counter incremented_at = vv_of(a).get_or_zero(A);
    ASSERT_TRUE(get_counter(a, "c").increment(2));
    commit(a);
    std::vector<Change> history;
    for (Counter c = 0; c <= incremented_at; ++c) {
        const Change stored = *change_at(a, ID{A, c});
        const auto at = static_cast<uint64_t>(c - stored.id.counter);
        history.push_back(stored.slice(at, at + 1));
    }
    ASSERT_NE(history[1].ops[0].content.get<MapSet>(), nullptr);
    struct Case {
        const char* name;
        ContainerID container;
        bool refused;
    };
    const Case cases[] = {
        {"as written", ContainerID::root(InternalString("c"), ContainerType::Counter), false},
        {"a counter a map write did not make", ContainerID::normal(A, 1, ContainerType::Counter),
         true},
        {"a counter of the list's id", ContainerID::normal(A, 2, ContainerType::Counter), true},
        {"a counter no op made", ContainerID::normal(A, 50, ContainerType::Counter), true},
        {"a counter its own op made", ContainerID::normal(A, incremented_at,
                                                           ContainerType::Counter), true},
    };
    for (const bool holds_first_part : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(holds_first_part ? "holds the first part, " : "fresh, ") +
                         c.name);
            std::vector<Change> sent = history;
            Op& op = sent.back().ops[0];
            op = Op{op.content, op.counter, a->arena->register_container(c.container)};
            const VornDoc b = peer_doc(B);
            std::optional<DocFingerprint> before;
            if (holds_first_part) {
                const std::vector<Change> first_part(sent.begin(), sent.end() - 1);
                ASSERT_TRUE(import(b, blob_of(a, first_part)));
                sent.erase(sent.begin(), sent.end() - 1);
                before = fingerprint(b);
            }
            expect_import_answer(b, import(b, blob_of(a, sent)), c.refused, true);
            if (!c.refused) continue;
            if (before) {
                EXPECT_EQ(fingerprint(b), *before);
            } else {
                EXPECT_TRUE(b->op_log->lock()->vv().empty());
            }
        }
    }
}

}  // namespace
}  // namespace vorn
