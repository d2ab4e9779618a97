/*
 * Checks which comment belongs to the caret. comment_at_caret computes the answer from a pin, a
 * caret and the anchors, while CommentAtCaret remembers the last report and the pin, so that track
 * speaks up only on a change.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/comment_at_caret.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

const core::Ulid kNode{1, 1};
const core::Ulid kOuter{2, 1};
const core::Ulid kInner{2, 2};
const core::Ulid kSame{2, 3};

core::AnchorsMap anchors() {
    // Sorted by (start, end, comment), as the document keeps them.
    return {{kNode, {{kOuter, 0, 20}, {kSame, 5, 8}, {kInner, 5, 10}}}};
}

core::TextPosition at(uint64_t offset) {
    return {kNode, offset};
}

// Both ends of an anchor count as inside: 20 still answers kOuter and 21 answers nothing. At 6 all
// three anchors hold the caret; kSame and kInner share the latest start, 5, and kInner is listed
// after kSame.
TEST(CommentAtCaretTest, TheInnermostAnchorHoldingTheCaretAnswers) {
    const struct {
        const char* name;
        std::optional<core::TextPosition> caret;
        std::optional<core::Ulid> expected;
    } cases[] = {
        {"no caret", std::nullopt, std::nullopt},
        {"only the outer comment", at(2), kOuter},
        {"at an anchor's start", at(0), kOuter},
        {"at an anchor's end", at(20), kOuter},
        {"overlapping: the later start wins, then the later listed", at(6), kInner},
        {"past every anchor", at(21), std::nullopt},
        {"another node", core::TextPosition{{9, 9}, 3}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comment_at_caret(std::nullopt, c.caret, anchors()), c.expected) << c.name;
    }
}

// The outer optional of track says whether there is something to report, the inner one which
// comment, if any. Pinning "no comment" at 2 hides kOuter there. Moving to 3 drops the pin and
// reports kOuter again, and going back to 2 does not revive it.
TEST(CommentAtCaretTest, APinHoldsUntilTheCaretMoves) {
    CommentAtCaret tracker;
    EXPECT_EQ(tracker.track(at(2), anchors()), std::optional(std::optional(kOuter)));
    EXPECT_EQ(tracker.track(at(2), anchors()), std::nullopt);
    tracker.pin(std::nullopt, at(2));
    EXPECT_EQ(comment_at_caret(tracker.pinned(), at(2), anchors()), std::nullopt);
    EXPECT_EQ(tracker.track(at(2), anchors()), std::nullopt);
    EXPECT_EQ(tracker.track(at(3), anchors()), std::optional(std::optional(kOuter)));
    EXPECT_EQ(tracker.track(at(2), anchors()), std::nullopt);
    EXPECT_FALSE(tracker.pinned().has_value());
    // Leaving every comment reports none.
    EXPECT_EQ(tracker.track(at(30), anchors()), std::optional<std::optional<core::Ulid>>(std::optional<core::Ulid>()));
    // A pin made without a caret stays only while there is none.
    tracker.pin(kInner, std::nullopt);
    EXPECT_EQ(comment_at_caret(tracker.pinned(), std::nullopt, anchors()), kInner);
    EXPECT_EQ(comment_at_caret(tracker.pinned(), at(2), anchors()), kOuter);
}

}  // namespace
}  // namespace penloft::canvas::document
