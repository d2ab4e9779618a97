// The id replay of stored text ops, of histories with and without concurrent edits: what it
// leaves, and the damaged ops it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/doc/concurrent_text_replay.h"
#include "vorn/doc/text_id_replay.h"

namespace vorn {
namespace {

constexpr PeerID kPeer = 7;

// Appends the text to `ops.characters` and records the byte range it takes there: after "ab" at 0
// to 2, "X" gets 2 to 3. The op therefore belongs with the same `ops`. `chars` is the byte count,
// which equals the number of characters only for ASCII text.
StoredTextOp insert(Counter counter, int64_t pos, const std::string& text, StoredTextOps& ops,
                    PeerID peer = kPeer) {
    StoredTextOp op;
    op.id = ID{peer, counter};
    op.pos = pos;
    op.chars = static_cast<uint32_t>(text.size());
    op.byte_start = ops.characters.size();
    ops.characters += text;
    op.byte_end = ops.characters.size();
    return op;
}

// A negative `signed_len` deletes backward, with `pos` as the last place deleted, while `first` is
// still the lowest id of the range. On "hello", pos 3 and length -3 cover places 1 to 3, so
// `first` is 1.
StoredTextOp erase(Counter counter, int64_t pos, int64_t signed_len, Counter first) {
    StoredTextOp op;
    op.kind = StoredTextOp::Kind::Delete;
    op.id = ID{kPeer, counter};
    op.pos = pos;
    op.signed_len = signed_len;
    op.deleted_start = ID{kPeer, first};
    return op;
}

// "hello" typed, then the delete below.
// `runs` as (first id, length) pairs, for comparing with what a replay left.
std::vector<std::pair<ID, uint32_t>> spans_of(const std::vector<TextIdRun>& runs) {
    // The pairs keep the order of the runs, so a comparison checks the order of the text as well
    // as the ids.
    std::vector<std::pair<ID, uint32_t>> spans;
    for (const TextIdRun& run : runs) spans.emplace_back(run.start, run.len);
    return spans;
}

// "hello" takes the counters 0 to 4, so `last` has to carry counter 5.
StoredTextOps hello_then(const StoredTextOp& last) {
    StoredTextOps ops;
    ops.texts.push_back(ContainerID::root(InternalString("t"), ContainerType::Text));
    ops.ops.push_back(insert(0, 0, "hello", ops));
    ops.ops.push_back(last);
    return ops;
}

TEST(TextIdReplay, LeavesTheIdsTheOpsLeave) {
    // "hello", its "ell" deleted backward from the last of them.
    const auto replayed = replay_text_ids(hello_then(erase(5, 3, -3, 1)));
    ASSERT_TRUE(replayed);
    ASSERT_EQ(replayed->size(), 1u);
    // The "h" and the "o" remain. Their ids 0 and 4 are not consecutive, so they cannot form one
    // run.
    const std::vector<std::pair<ID, uint32_t>> expected = {{ID{kPeer, 0}, 1}, {ID{kPeer, 4}, 1}};
    EXPECT_EQ(spans_of((*replayed)[0].runs), expected);
}

TEST(TextIdReplay, RefusesOpsOnlyADamagedChangeCarries) {
    struct Case {
        const char* what;
        StoredTextOps ops;
    };
    StoredTextOps past_end;
    past_end.texts.push_back(ContainerID::root(InternalString("t"), ContainerType::Text));
    past_end.ops.push_back(insert(0, 1, "x", past_end));
    // The deletes act on "hello", places 0 to 4. Place 3 with length 3 would need place 5; place 1
    // holds id 1, not 3; length -3 from place 1 would reach place -1. The two extreme lengths test
    // the arithmetic: INT64_MIN has no positive counterpart in 64 bits, and 1 + INT64_MAX
    // overflows.
    const std::vector<Case> cases = {
        {"an insert past the end", past_end},
        {"a delete past the end", hello_then(erase(5, 3, 3, 3))},
        {"a delete naming other ids", hello_then(erase(5, 1, 2, 3))},
        {"a delete at a negative place", hello_then(erase(5, -1, 1, 0))},
        {"a delete reaching before the start", hello_then(erase(5, 1, -3, 0))},
        {"a delete of the longest negative length", hello_then(erase(5, 4, INT64_MIN, 0))},
        {"a delete of the longest length", hello_then(erase(5, 1, INT64_MAX, 1))},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(replay_text_ids(c.ops)) << c.what;
}

constexpr PeerID kOther = 8;

// kPeer types "ab"; then, each without the other's change, kOther types "X" between the two
// letters and kPeer makes `last`, at the version `last_at`.
StoredTextHistory ab_then_concurrently(const StoredTextOp& last, const VersionVector& last_at) {
    StoredTextHistory history;
    StoredTextOps& ops = history.ops;
    ops.texts.push_back(ContainerID::root(InternalString("t"), ContainerType::Text));
    // Takes the ids 0 and 1 of kPeer, so `last` has to carry counter 2, the counter its change is
    // given below.
    ops.ops.push_back(insert(0, 0, "ab", ops));
    history.changes.push_back({kPeer, 0, 0, {}, 0});
    ops.ops.push_back(insert(0, 1, "X", ops, kOther));
    history.changes.push_back(
        {kOther, 2, 0, VersionVector::collect_from(std::vector<VersionVector::Entry>{{kPeer, 2}}),
         1});
    // The ops are pushed in the order of their changes: the last number of each change, 0, 1 and
    // 2, is the index of its op.
    ops.ops.push_back(last);
    history.changes.push_back({kPeer, 3, 2, last_at, 2});
    return history;
}

// An entry gives a peer and the counter after its last op seen: {kPeer, 2} covers counters 0 and
// 1, the letters "ab".
VersionVector version(std::vector<VersionVector::Entry> entries) {
    return VersionVector::collect_from(entries);
}

TEST(TextIdReplay, MergesConcurrentEditsEachAtItsOwnVersion) {
    // The "b" deleted where it stood before the "X" came: second, not third.
    const auto replayed =
        replay_concurrent_text_ids(ab_then_concurrently(erase(2, 1, 1, 1), version({{kPeer, 2}})),
                                   version({{kPeer, 3}, {kOther, 1}}));
    ASSERT_TRUE(replayed);
    ASSERT_EQ(replayed->size(), 1u);
    // The merged text is "aXb" before the delete. Place 1 means the "b" at the delete's own
    // version, so "a" and "X" remain; read against the merged text, it would have hit the "X".
    const std::vector<std::pair<ID, uint32_t>> expected = {{ID{kPeer, 0}, 1}, {ID{kOther, 0}, 1}};
    EXPECT_EQ(spans_of((*replayed)[0].runs), expected);
    // Both inserts are listed, "ab" and "X", although one letter of the first has been deleted.
    EXPECT_EQ((*replayed)[0].inserts.size(), 2u);
}

TEST(TextIdReplay, RefusesConcurrentOpsOnlyADamagedChangeCarries) {
    struct Case {
        const char* what;
        StoredTextOp last;
        VersionVector at;
    };
    // At this version the text is "ab"; at `after_x` it is "aXb", with the "b" moved from place 1
    // to place 2.
    const VersionVector before_x = version({{kPeer, 2}});
    const VersionVector after_x = version({{kPeer, 2}, {kOther, 1}});
    StoredTextOps characters;
    // Each op is judged by the text at its own version. In "ab", place 1 holds id 1, not 0, and
    // place 2 holds nothing, though "b" stands there in "aXb". With the "X" seen, place 1 holds
    // the "X", so naming the "b" there is wrong. An insert at 3 would fit "aXb" but not "ab",
    // whose last insert place is 2.
    const std::vector<Case> cases = {
        {"a delete naming the letter before its place", erase(2, 1, 1, 0), before_x},
        {"a delete at the place its letter takes only after a concurrent insert, past the end "
         "at its version",
         erase(2, 2, 1, 1), before_x},
        {"a delete naming the letter a seen insert pushed on", erase(2, 1, 1, 1), after_x},
        {"a delete at a negative place", erase(2, -1, 1, 0), before_x},
        {"a delete of the longest negative length", erase(2, 1, INT64_MIN, 0), before_x},
        {"an insert past the end at its version", insert(2, 3, "y", characters), before_x},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(replay_concurrent_text_ids(ab_then_concurrently(c.last, c.at),
                                                version({{kPeer, 3}, {kOther, 1}})))
            << c.what;
    }
}

// A style op keeps its end in `signed_len`, the field that holds the length of a delete.
StoredTextOp style(StoredTextOp::Kind kind, Counter counter, int64_t start, int64_t end) {
    StoredTextOp op;
    op.kind = kind;
    op.id = ID{kPeer, counter};
    op.pos = start;
    op.signed_len = end;
    return op;
}

// kPeer types "ab", marks both letters, and then makes `last`: the style's anchors stand before
// and after the letters and take places of their own. Replayed as one writer's history, and as
// one whose changes come with their versions.
std::vector<std::optional<std::vector<ReplayedTextIds>>> styled_ab_then(
    const std::function<StoredTextOp(StoredTextOps&)>& last) {
    // The letters take the counters 0 and 1 and the anchors 2 and 3, so `last` has counter 4. The
    // places are then: start anchor 0, "a" 1, "b" 2, end anchor 3.
    StoredTextHistory history;
    StoredTextOps& ops = history.ops;
    ops.texts.push_back(ContainerID::root(InternalString("t"), ContainerType::Text));
    ops.ops.push_back(insert(0, 0, "ab", ops));
    ops.ops.push_back(style(StoredTextOp::Kind::StyleStart, 2, 0, 2));
    ops.ops.push_back(style(StoredTextOp::Kind::StyleEnd, 3, 0, 0));
    // `last` is a function because an insert must append its characters to the `ops` of this very
    // history.
    ops.ops.push_back(last(ops));
    std::vector<std::optional<std::vector<ReplayedTextIds>>> replays;
    replays.push_back(replay_text_ids(history.ops));
    // One change starting at counter 0 covers all four ops, and the version {kPeer, 5} takes in
    // everything up to counter 4.
    history.changes.push_back({kPeer, 0, 0, {}, 0});
    replays.push_back(replay_concurrent_text_ids(history, version({{kPeer, 5}})));
    return replays;
}

TEST(TextIdReplay, CountsStyleAnchorsAmongThePlaces) {
    struct Case {
        const char* what;
        std::function<StoredTextOp(StoredTextOps&)> last;
        // None for a history refused.
        std::optional<std::vector<std::pair<ID, uint32_t>>> left;
    };
    using Spans = std::vector<std::pair<ID, uint32_t>>;
    // Four places exist, so an insert may go in at 0 to 4. At 4 the "c" forms a run of its own,
    // since the anchors' ids 2 and 3 lie between it and the "b"; at 1 it comes before the "a".
    // Place 0 holds the start anchor, id 2: a delete there must name 2 and leaves both letters in
    // one run, while naming the "a", id 0, is refused.
    const std::vector<Case> cases = {
        {"a \"c\" after the end anchor, in the fifth place",
         [](StoredTextOps& ops) { return insert(4, 4, "c", ops); },
         Spans{{ID{kPeer, 0}, 2}, {ID{kPeer, 4}, 1}}},
        {"a \"c\" between the anchor and the \"a\"",
         [](StoredTextOps& ops) { return insert(4, 1, "c", ops); },
         Spans{{ID{kPeer, 4}, 1}, {ID{kPeer, 0}, 2}}},
        {"the start anchor deleted, by its id", [](StoredTextOps&) { return erase(4, 0, 1, 2); },
         Spans{{ID{kPeer, 0}, 2}}},
        {"a \"c\" past the end anchor", [](StoredTextOps& ops) { return insert(4, 5, "c", ops); },
         std::nullopt},
        {"a delete of the \"a\" at the anchor's place",
         [](StoredTextOps&) { return erase(4, 0, 1, 0); }, std::nullopt},
        {"a style started past the end",
         [](StoredTextOps&) { return style(StoredTextOp::Kind::StyleStart, 4, 5, 5); },
         std::nullopt},
        {"a style started at a negative place",
         [](StoredTextOps&) { return style(StoredTextOp::Kind::StyleStart, 4, -1, 1); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        // Both ways of replaying must agree, on the ids left as well as on the refusal.
        for (const auto& replayed : styled_ab_then(c.last)) {
            if (!c.left) {
                EXPECT_FALSE(replayed) << c.what;
                continue;
            }
            // Ends the test on a refusal, because the next line reads the result.
            ASSERT_TRUE(replayed) << c.what;
            EXPECT_EQ(spans_of((*replayed)[0].runs), *c.left) << c.what;
        }
    }
}

}  // namespace
}  // namespace vorn
