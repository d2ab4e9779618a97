/*
 * Checks comments from their writing to the deletion of their words: adding, replying, resolving,
 * reopening, listing and walking. A comment has two parts, a record kept by id and anchors that
 * mark ranges in text nodes, and the session lists it while it has both. The tests start from one
 * sample document, make changes through the session or on a peer, and read back the listed
 * comments, and in places the steps and the revision. After a change made directly on the
 * session's own peer, the projection is refreshed before the session is asked again.
 */
#include <algorithm>
#include <functional>
#include <tuple>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/comment_writer.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"
#include "vorn/doc/commit.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Two authors of different kinds, so that a check of who replied or resolved can tell them apart.
const Author ann{"Ann", AuthorKind::Person};
const Author bot{"Helper", AuthorKind::Agent};

// "alpha beta" 0..10, para 10..12, "gamma delta" 12..23, then the alt's take "shown" 23..28;
// its other take "hidden" is not in view.
Session sample() {
    // The pair {5, 6} names the choice point and its take in use. Take 7 is part of the document
    // but has no projected position.
    return Session::from_document(
        document(seq(1, {text(2, "alpha beta"), para(3), text(4, "gamma delta"),
                         alt(5, {text(6, "shown"), text(7, "hidden")})}),
                 {{5, 6}}));
}

// Keeps the order of the list, so comparing two results checks the order as well as the members.
std::vector<Ulid> ids(const std::vector<AnchoredComment>& comments) {
    std::vector<Ulid> out;
    for (const AnchoredComment& c : comments)
        out.push_back(c.id);
    return out;
}

// Brings a lookup down to an id or nothing, so that finding no comment can stand in a table as an
// expected value.
std::optional<Ulid> id_of(const std::optional<AnchoredComment>& comment) {
    return comment ? std::optional(comment->id) : std::nullopt;
}

// The selection 6..17 crosses the paragraph marker at 10..12, which gets no anchor. That leaves
// one piece per text: 6..10 in node 2, and 12..17, which is 0..5 in node 4.
TEST(SessionComments, ACommentOverTwoParagraphsHasAnAnchorAndAQuotePerText) {
    Session session = sample();
    const std::string before = shape(session.document());
    session.move_caret(std::nullopt, 6, 17, true);
    const auto caret = session.caret();
    const auto added = session.add_comment_at(ann, "check");
    ASSERT_TRUE(added) << added.error().message();
    EXPECT_EQ(
        shape(session.document()),
        R"(seq[ "alpha beta"<comment 6..10> para "gamma delta"<comment 0..5> alt{*"shown" "hidden"} ])");
    const Comment& record = session.document().comments.at(*added);
    EXPECT_EQ(record.author, ann);
    EXPECT_EQ(record.body, "check");
    EXPECT_TRUE(record.replies.empty());
    EXPECT_FALSE(record.resolved);
    ASSERT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.pending_steps()[0].kind, StepKind::Comment);
    // Commenting leaves the selection and the caret as they were, although the texts under them
    // now carry marks.
    EXPECT_EQ(session.selection(), (Selection{6, 17}));
    EXPECT_EQ(session.caret(), caret);

    const std::vector<AnchoredComment> listed = session.comments();
    ASSERT_EQ(listed.size(), 1u);
    const AnchoredComment& c = listed[0];
    EXPECT_EQ(c.id, *added);
    EXPECT_EQ(c.comment, record);
    using Span = std::tuple<Ulid, uint64_t, uint64_t>;
    std::vector<Span> anchors;
    for (const TextSegment& a : c.anchors)
        anchors.emplace_back(a.node, a.start, a.end);
    EXPECT_EQ(anchors, (std::vector<Span>{{id(2), 6, 10}, {id(4), 0, 5}}));
    EXPECT_EQ(c.quotes, (std::vector<std::string>{"beta", "gamma"}));
    // Anchors count from the start of their own node, `visible` counts in the projection: node 4
    // begins at 12, so its 0..5 shows as 12..17.
    EXPECT_EQ(c.visible, (std::vector<OffsetRange>{{6, 10}, {12, 17}}));
    EXPECT_EQ(id_of(session.comment(*added)), *added);

    // One undo takes back the marks and the record together. The shape would show a mark left
    // behind, and the document's comments a record.
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(shape(session.document()), before);
    EXPECT_TRUE(session.document().comments.empty());
    EXPECT_TRUE(session.comments().empty());
    EXPECT_FALSE(session.comment(*added));
}

TEST(SessionComments, RefusalsChangeNothing) {
    Session session = sample();
    session.move_caret(std::nullopt, 0, 5, true);
    // A comment that succeeds gives the refusals something to spoil, and its step is the one
    // pending step counted after each case.
    const Ulid kept = *session.add_comment_at(ann, "kept");
    const Ulid missing = id(404);
    const std::string no_comment = "No comment " + missing.to_string() + " in the penloft";
    const std::string nothing = "Nothing to comment on: no words selected";
    struct Case {
        const char* name;
        std::function<std::optional<SessionError>(Session&)> call;
        std::string message;
    };
    // The calls answer different value types, so their results are brought down to the error
    // alone. A success becomes nullopt and fails the assertion in the loop.
    const auto error = [](const auto& result) -> std::optional<SessionError> {
        if (result) return std::nullopt;
        return result.error();
    };
    const Case cases[] = {
        {"no selection",
         [&](Session& s) {
             s.place_caret(3, true);
             return error(s.add_comment_at(ann, "x"));
         },
         nothing},
        {"a selection of a marker only",
         [&](Session& s) {
             // 10..12 is exactly the paragraph marker: a selection, but one without a letter in
             // it.
             s.move_caret(std::nullopt, 10, 12, true);
             return error(s.add_comment_at(ann, "x"));
         },
         nothing},
        {"no pieces", [&](Session& s) { return error(s.add_comment({}, ann, "x")); }, nothing},
        {"reply", [&](Session& s) { return error(s.reply(missing, ann, "x")); }, no_comment},
        {"resolve", [&](Session& s) { return error(s.resolve_comment(missing, ann)); }, no_comment},
        {"reopen", [&](Session& s) { return error(s.reopen_comment(missing)); }, no_comment},
    };
    for (const Case& c : cases) {
        // Read before the call, which in the first two cases also moves the caret, so moving the
        // caret must not raise the revision either.
        const uint64_t revision = session.revision();
        const Document before = session.document();
        const auto failed = c.call(session);
        ASSERT_TRUE(failed) << c.name;
        EXPECT_EQ(failed->message(), c.message) << c.name;
        EXPECT_EQ(session.revision(), revision) << c.name;
        EXPECT_EQ(session.document(), before) << c.name;
        EXPECT_EQ(session.pending_steps().size(), 1u) << c.name;
    }
    EXPECT_EQ(ids(session.comments()), std::vector<Ulid>{kept});
}

TEST(SessionComments, RepliesResolutionsAndReopeningsAreStepsOfTheirOwn) {
    Session session = sample();
    session.move_caret(std::nullopt, 0, 5, true);
    const Ulid comment = *session.add_comment_at(ann, "why?");
    // Reads the record anew and returns a copy, so each check sees the state after the last call
    // and holds no reference across an edit.
    const auto record = [&]() { return session.document().comments.at(comment); };

    const auto first = session.reply(comment, bot, "because");
    ASSERT_TRUE(first);
    ASSERT_EQ(record().replies.size(), 1u);
    EXPECT_EQ(record().replies[0].id, *first);
    EXPECT_EQ(record().replies[0].author, bot);
    EXPECT_EQ(record().replies[0].body, "because");

    // The value tells whether anything changed: true here, false below where the comment is
    // resolved already.
    EXPECT_EQ(session.resolve_comment(comment, ann), true);
    ASSERT_TRUE(record().resolved);
    EXPECT_EQ(record().resolved->by, ann);
    const uint64_t revision = session.revision();
    // Resolving again is no error, but the first resolver stays on record and the revision stands
    // still.
    EXPECT_EQ(session.resolve_comment(comment, bot), false);
    EXPECT_EQ(record().resolved->by, ann);
    EXPECT_EQ(session.revision(), revision);

    // A resolved comment takes replies too.
    const auto second = session.reply(comment, ann, "thanks");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(record().resolved);

    EXPECT_EQ(session.reopen_comment(comment), true);
    EXPECT_FALSE(record().resolved);
    EXPECT_EQ(session.reopen_comment(comment), false);
    EXPECT_EQ(session.resolve_comment(comment, bot), true);
    EXPECT_EQ(record().resolved->by, bot);
    EXPECT_EQ(record().replies.size(), 2u);

    std::vector<StepKind> kinds;
    for (const PendingStep& step : session.pending_steps())
        kinds.push_back(step.kind);
    using K = StepKind;
    // Eight calls made these six steps: the second resolving and the second reopening changed
    // nothing and left none.
    EXPECT_EQ(kinds,
              (std::vector<K>{K::Comment, K::Reply, K::Resolve, K::Reply, K::Reopen, K::Resolve}));

    // Each undo takes back one whole step.
    ASSERT_TRUE(session.undo());
    EXPECT_FALSE(record().resolved);
    ASSERT_TRUE(session.undo());
    // Taking back the reopening makes the comment resolved again; the next undo removes the second
    // reply and leaves the first.
    EXPECT_TRUE(record().resolved);
    ASSERT_TRUE(session.undo());
    EXPECT_EQ(record().replies.size(), 1u);
}

TEST(SessionComments, ARefusalOfTheModelComesAfterTheStep) {
    Session session = sample();
    const Document before = session.document();
    // Node 3 is a paragraph marker and node 99 does not exist. The piece in front, 0..5 of node 2,
    // is good, so this also shows that a comment with one bad piece leaves no mark at all.
    for (const uint64_t node : {3u, 99u}) {
        const auto added = session.add_comment({{id(2), 0, 5}, {id(node), 0, 1}}, ann, "x");
        EXPECT_FALSE(added) << node;
    }
    // Each failed comment left its step; the model kept the document as it was.
    EXPECT_EQ(session.pending_steps().size(), 2u);
    EXPECT_EQ(session.document(), before);
    EXPECT_TRUE(session.comments().empty());
}

// The listing includes resolved comments and those in takes out of view, while the walk keeps the
// open ones in view. Both go by place, not by time of writing, so "delta", written first, comes
// after "gamma" in the listing.
TEST(SessionComments, ListingFollowsTheDocumentAndWalkingFollowsThePage) {
    Session session = sample();
    const auto on = [&](uint64_t node, uint64_t start, uint64_t end) {
        const auto added = session.add_comment({{id(node), start, end}}, ann, "c");
        EXPECT_TRUE(added);
        return *added;
    };
    const Ulid later = on(4, 6, 11);     // "delta", written first
    const Ulid long_one = on(2, 0, 10);  // "alpha beta"
    const Ulid short_one = on(2, 0, 5);  // "alpha": the same start
    const Ulid hidden = on(7, 0, 6);     // in the take not in view
    const Ulid resolved = on(4, 0, 5);   // "gamma"
    ASSERT_TRUE(session.resolve_comment(resolved, ann));

    // Comments with the same start are ordered by id, not by length. The session makes the ids, so
    // the two are sorted here rather than assuming which is smaller.
    std::vector<Ulid> same_start = {long_one, short_one};
    std::ranges::sort(same_start);
    const std::vector<Ulid> listing = {same_start[0], same_start[1], resolved, later, hidden};
    EXPECT_EQ(ids(session.comments()), listing);
    const AnchoredComment unseen = *session.comment(hidden);
    EXPECT_EQ(unseen.quotes, std::vector<std::string>{"hidden"});
    EXPECT_TRUE(unseen.visible.empty());
    // Node 4 begins at 12, so 6..11 in it shows at 18..23.
    EXPECT_EQ(session.comment(later)->visible, (std::vector<OffsetRange>{{18, 23}}));

    const std::vector<Ulid> walk = {same_start[0], same_start[1], later};
    EXPECT_EQ(ids(session.open_comments_in_view()), walk);
    struct Case {
        uint64_t position;
        std::optional<Ulid> next;
        std::optional<Ulid> previous;
    };
    // Both directions pass over a comment that starts at the position itself: at 18 "delta" is
    // neither next nor previous, and at 19 it is previous. The start is what counts, so position
    // 1, inside "alpha", already has two comments behind it and answers with the later one of the
    // walk. 100 is past the end and still finds the last comment.
    const Case cases[] = {
        {0, later, std::nullopt},  // both at 0 start at the position, not after it
        {1, later, same_start[1]}, {18, std::nullopt, same_start[1]},
        {19, std::nullopt, later}, {100, std::nullopt, later},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(id_of(session.next_comment(c.position)), c.next) << c.position;
        EXPECT_EQ(id_of(session.previous_comment(c.position)), c.previous) << c.position;
    }

    // Putting the other take in use brings its comment into the walk.
    ASSERT_TRUE(session.peer().set_active_take(id(5), id(7)));
    session.refresh_projection();
    EXPECT_EQ(session.comment(hidden)->visible, (std::vector<OffsetRange>{{23, 29}}));
    EXPECT_EQ(id_of(session.next_comment(18)), hidden);
}

TEST(SessionComments, AnchorsFollowTheirWordsUntilTheWordsAreGone) {
    Session session = sample();
    const Ulid comment = *session.add_comment({{id(2), 6, 10}}, ann, "beta?");
    // Offset 7 is inside "beta" at 6..10, so the new letters join the anchor, which grows to
    // 6..12.
    ASSERT_TRUE(session.peer().insert_text(id(2), 7, "XY"));
    session.refresh_projection();
    EXPECT_EQ(session.comment(comment)->quotes, std::vector<std::string>{"bXYeta"});
    // Three letters in front move the anchor from 6..12 to 9..15.
    ASSERT_TRUE(session.peer().insert_text(id(2), 0, "an "));
    session.refresh_projection();
    EXPECT_EQ(session.comment(comment)->visible, (std::vector<OffsetRange>{{9, 15}}));

    // Deletes 6 letters from offset 9, which is the whole anchor.
    ASSERT_TRUE(session.peer().delete_text(id(2), 9, 6));
    session.refresh_projection();
    EXPECT_TRUE(session.comments().empty());
    EXPECT_FALSE(session.comment(comment));
    // The record stays in the peer; the document read out of it keeps anchored comments only.
    EXPECT_FALSE(session.document().comments.contains(comment));
    EXPECT_TRUE(session.peer().comment_map(comment));
    EXPECT_FALSE(session.next_comment(0));
}

// Another writer's anchors and entry of one comment, arriving apart in either order, then the
// words deleted here and brought back by undo: after each change the session's patched comments
// must equal a whole read of its peer, and the comment is listed exactly while it has both.
TEST(SessionComments, AnchorsAndEntriesArrivingApartAreListedOnceBothHaveCome) {
    // An id the sample does not use. Both writes name it, and it is what ties the anchor to the
    // entry.
    const Ulid comment = id(90);
    const Comment record{ann, UtcTime{}, "who?", {}, std::nullopt};
    // Answers false when text 4 is not found or the mark fails, so that the assertion in the loop
    // catches a write that did nothing.
    const auto anchor = [&](Peer& peer) {
        auto text = peer.text_lookup(id(4));
        return text && mark_comment_range(*text, comment, 0, 5).has_value();
    };
    const auto entry = [&](Peer& peer) {
        return write_comment(peer.comments(), comment, record).has_value();
    };
    using Write = std::function<bool(Peer&)>;
    for (const auto& [first, second] : {std::pair<Write, Write>{anchor, entry}, {entry, anchor}}) {
        Session session = sample();
        test::Remote other(session);
        for (const Write& write : {first, second}) {
            // Checked before each write: in the second pass one half has arrived already, and that
            // half alone must not list the comment.
            EXPECT_FALSE(session.comment(comment));
            ASSERT_TRUE(write(other.peer));
            // The write is committed on the other peer before its updates are collected, so each
            // delivery brings one half.
            vorn::commit_now(other.peer.doc());
            ASSERT_TRUE(session.apply_remote(other.updates(), std::nullopt));
            EXPECT_EQ(caches_fault(session), std::nullopt);
        }
        EXPECT_TRUE(session.comment(comment));

        // 12..18 is "gamma " with its space, which covers the anchor at 0..5 of node 4 whole. With
        // a selection in place, delete_backward(1) takes out all of it.
        session.move_caret(std::nullopt, 12, 18, true);
        ASSERT_TRUE(session.delete_backward(1));
        EXPECT_EQ(caches_fault(session), std::nullopt);
        EXPECT_FALSE(session.comment(comment));
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(caches_fault(session), std::nullopt);
        EXPECT_TRUE(session.comment(comment));
    }
}

}  // namespace
}  // namespace penloft::core
