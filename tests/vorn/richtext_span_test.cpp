/*
 * Checks which neighbouring chunks and spans may join into one, how much length a chunk counts
 * for, and the exact debug text of both. Chunks come first, because two spans can merge when their
 * contents do and their ids, origins and statuses also line up. The merge tests are tables: a row
 * holds either a pair of chunks or a change made to a pair of spans that would merge, together
 * with the expected answer. Merging is asked from left to right, so the order within a pair
 * matters.
 */
#include <functional>

#include <gtest/gtest.h>

#include "vorn/state/richtext/fugue_span.h"
#include "vorn/state/richtext/richtext_chunk.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Chunk = RichtextChunk;

TEST(RichtextChunk, LengthAndMergeByKind) {
    struct Case {
        const char* name;
        Chunk left;
        Chunk right;
        bool merges;
    };
    // Text merges where the left end equals the right start: 0..3 and 3..5 meet, while 0..3 and
    // 4..6 leave out position 3. Unknown runs carry no positions, so two of them can join whatever
    // their lengths.
    const Case cases[] = {
        {"text ranges that meet", Chunk::text(0, 3), Chunk::text(3, 5), true},
        {"text ranges with a gap", Chunk::text(0, 3), Chunk::text(4, 6), false},
        {"text ranges out of order", Chunk::text(3, 5), Chunk::text(0, 3), false},
        {"unknown runs", Chunk::unknown(3), Chunk::unknown(2), true},
        {"text then unknown", Chunk::text(0, 3), Chunk::unknown(2), false},
        {"unknown then text", Chunk::unknown(3), Chunk::text(0, 2), false},
        {"style anchors", Chunk::style_anchor(1, AnchorType::Start),
         Chunk::style_anchor(1, AnchorType::End), false},
        {"move anchors", Chunk::move_anchor(), Chunk::move_anchor(), false},
        {"text then an anchor", Chunk::text(0, 3), Chunk::move_anchor(), false},
    };
    // The question goes one way. The ranges 3..5 and 0..3 touch, yet with 3..5 on the left they
    // are refused, because the left end 5 is not the right start 0.
    for (const auto& c : cases)
        EXPECT_EQ(c.left.can_merge(c.right), c.merges) << c.name;

    // The end of a text range is exclusive, so 3..7 counts 7 - 3 = 4. An anchor counts 1 whatever
    // its id, as the 42 below shows, and this is the step that the ids of a following span must
    // take.
    EXPECT_EQ(Chunk::text(3, 7).length(), 4u);
    EXPECT_EQ(Chunk::unknown(9).length(), 9u);
    EXPECT_EQ(Chunk::style_anchor(42, AnchorType::End).length(), 1u);
    EXPECT_EQ(Chunk::move_anchor().length(), 1u);
}

TEST(RichtextChunk, DebugForms) {
    EXPECT_EQ(debug(Chunk::text(3, 7)), "RichtextChunk { value: Text(3..7) }");
    EXPECT_EQ(debug(Chunk::unknown(4)), "RichtextChunk { value: Unknown(4) }");
    EXPECT_EQ(debug(Chunk::style_anchor(9, AnchorType::Start)),
              "RichtextChunk { value: StyleAnchor { id: 9, anchor_type: Start } }");
    EXPECT_EQ(debug(Chunk::style_anchor(9, AnchorType::End)),
              "RichtextChunk { value: StyleAnchor { id: 9, anchor_type: End } }");
    EXPECT_EQ(debug(Chunk::move_anchor()), "RichtextChunk { value: MoveAnchor }");
}

// A backward range has to stop the process when the chunk is made. The two constants used as range
// ends must trip the same check instead of yielding a text chunk.
TEST(RichtextChunkDeathTest, TextNeedsAForwardRange) {
    EXPECT_DEATH(Chunk::text(5, 3), "forward text range");
    EXPECT_DEATH(Chunk::text(Chunk::kMoveAnchor, Chunk::kUnknown), "forward text range");
}

// A left span of peer 1 at (Lamport 5, counter 10) holding [0, 3), and the span that continues it.
struct SpanPair {
    FugueSpan left{{1, 5, 10},   std::nullopt,     {}, std::nullopt, CompactId(1, 2),
                   std::nullopt, Chunk::text(0, 3)};
    // Follows from the left span's length of 3: lamport 5 + 3 = 8, counter 10 + 3 = 13, and an
    // origin_left at counter 12, the last atom of the left span. Changing the left length without
    // moving these three breaks the rows that expect a merge.
    FugueSpan right{{1, 8, 13},   std::nullopt,     {}, std::nullopt, CompactId(1, 12),
                    std::nullopt, Chunk::text(3, 5)};
};

TEST(FugueSpan, CanMerge) {
    struct Case {
        const char* name;
        // Edits a pair that would merge as it stands, so a row that expects false shows that its
        // own change is enough to prevent the merge.
        std::function<void(FugueSpan& left, FugueSpan& right)> change;
        bool merges;
    };
    const Case cases[] = {
        {"continuing spans", [](FugueSpan&, FugueSpan&) {}, true},
        {"content gap", [](FugueSpan&, FugueSpan& r) { r.content = Chunk::text(4, 6); }, false},
        {"other peer", [](FugueSpan&, FugueSpan& r) { r.id.peer = 2; }, false},
        {"lamport gap", [](FugueSpan&, FugueSpan& r) { r.id.lamport = 9; }, false},
        {"counter gap", [](FugueSpan&, FugueSpan& r) { r.id.counter = 14; }, false},
        {"status future", [](FugueSpan&, FugueSpan& r) { r.status.future = true; }, false},
        {"status deletes", [](FugueSpan& l, FugueSpan&) { l.status.delete_times = 1; }, false},
        {"one diff status", [](FugueSpan&, FugueSpan& r) { r.diff_status = Status{}; }, false},
        {"equal diff statuses",
         [](FugueSpan& l, FugueSpan& r) {
             l.diff_status = r.diff_status = Status{true, 2};
         },
         true},
        {"different diff statuses",
         [](FugueSpan& l, FugueSpan& r) {
             // The two differ in delete_times alone, so comparing just the future flag would
             // wrongly let them merge.
             l.diff_status = Status{true, 2};
             r.diff_status = Status{true, 1};
         },
         false},
        {"no origin_left", [](FugueSpan&, FugueSpan& r) { r.origin_left.reset(); }, false},
        {"origin_left not on the last atom",
         [](FugueSpan&, FugueSpan& r) { r.origin_left = CompactId(1, 11); }, false},
        {"origin_left of another peer",
         [](FugueSpan&, FugueSpan& r) { r.origin_left = CompactId(2, 12); }, false},
        {"one origin_right", [](FugueSpan&, FugueSpan& r) { r.origin_right = CompactId(3, 1); },
         false},
        {"equal origin_rights",
         [](FugueSpan& l, FugueSpan& r) { l.origin_right = r.origin_right = CompactId(3, 1); },
         true},
        {"style anchors that continue",
         [](FugueSpan& l, FugueSpan& r) {
             // An anchor has length 1, so the right span moves to lamport 6, counter 11 and an
             // origin_left at counter 10. With ids and origin continuing, the anchors themselves
             // are what stops the merge.
             l.content = Chunk::style_anchor(0, AnchorType::Start);
             r.content = Chunk::style_anchor(0, AnchorType::End);
             r.id = {1, 6, 11};
             r.origin_left = CompactId(1, 10);
         },
         false},
        {"unknown runs that continue",
         [](FugueSpan& l, FugueSpan& r) {
             // The left run keeps the length 3, so the right span's id and origin_left still fit.
             // The right length is free, since nothing in the pair follows it.
             l.content = Chunk::unknown(3);
             r.content = Chunk::unknown(7);
         },
         true},
        {"text then unknown", [](FugueSpan&, FugueSpan& r) { r.content = Chunk::unknown(2); },
         false},
        {"real ids that continue",
         [](FugueSpan& l, FugueSpan& r) {
             // Real ids must continue over the left length just as the ids do: 100 + 3 = 103.
             l.real_id = CompactId(4, 100);
             r.real_id = CompactId(4, 103);
         },
         true},
        {"real ids with a gap",
         [](FugueSpan& l, FugueSpan& r) {
             l.real_id = CompactId(4, 100);
             r.real_id = CompactId(4, 104);
         },
         false},
        {"real ids of two peers",
         [](FugueSpan& l, FugueSpan& r) {
             // The counters continue, 100 + 3 = 103, so the change of peer is the sole break.
             l.real_id = CompactId(4, 100);
             r.real_id = CompactId(5, 103);
         },
         false},
        {"only the left real id", [](FugueSpan& l, FugueSpan&) { l.real_id = CompactId(4, 100); },
         false},
        {"only the right real id", [](FugueSpan&, FugueSpan& r) { r.real_id = CompactId(4, 103); },
         false},
        {"left real id ends at the counter no compact id holds",
         [](FugueSpan& l, FugueSpan& r) {
             // Three atoms from here would continue at 0x7FFFFFFF, past the last counter a compact
             // id takes. The right span sits on 0x7FFFFFFE, one below that, and must not be taken
             // for the continuation.
             l.real_id = CompactId(4, 0x7FFFFFFF - 3);
             r.real_id = CompactId(4, 0x7FFFFFFE);
         },
         false},
    };
    for (const auto& c : cases) {
        // A fresh pair for each row, because the change edits both spans in place and would
        // otherwise leak into the next row.
        SpanPair pair;
        c.change(pair.left, pair.right);
        EXPECT_EQ(pair.left.can_merge(pair.right), c.merges) << c.name;
    }
}

TEST(FugueSpan, DebugForms) {
    // delete_times is signed, and a value below zero has to print with its sign.
    EXPECT_EQ(debug(Status{true, -2}), "Status { future: true, delete_times: -2 }");
    FugueSpan span = SpanPair().right;
    // Set so that the text shows a filled optional id beside the empty diff_status and
    // origin_right.
    span.real_id = CompactId(4, 103);
    EXPECT_EQ(debug(span),
              "FugueSpan { id: IdFull { peer: 1, lamport: 8, counter: 13 }, "
              "real_id: Some(CompactId { peer: 4, counter: 103 }), "
              "status: Status { future: false, delete_times: 0 }, diff_status: None, "
              "origin_left: Some(CompactId { peer: 1, counter: 12 }), origin_right: None, "
              "content: RichtextChunk { value: Text(3..5) } }");
}

}  // namespace
}  // namespace vorn
