// Whether a window's document has changes that are not saved: edits of every kind count, undo
// back to the stored document does not, and an answer is computed once per version.
#include <functional>

#include <gtest/gtest.h>

#include "penloft/core/model/clock.h"
#include "penloft/shared/document/open_document.h"
#include "penloft/shared/fixture/nodes.h"
#include "temp_folder.h"

namespace penloft::shared::document {
namespace PENLOFT_FILE_LOCAL {

// "Frost came early." then a choice point between "quietly" and "at night", then ".", with a
// comment on "Frost".
core::Document stored_document() {
    // The choice point has to stay the second of the three children, since alt_id and the edits
    // below reach it at index 1. Its last take, "at night", is the one those edits switch to.
    const core::DocNode choice = fixture::alt({"quietly", "at night"});
    core::Document document =
        fixture::document_of({fixture::text("Frost came "), choice, fixture::text(".")});
    // The anchor is tied to the text node's id and not to a place in the whole document, so the id
    // is read from the finished tree. Offsets 0 to 5 of "Frost came " cover "Frost".
    const core::Ulid first = document.root.children()->front().id();
    const core::Ulid comment = core::clock::new_ulid();
    document.comments[comment] = core::Comment{core::Author{"Ann", core::AuthorKind::Person},
                                               core::UtcTime{1000, 0},
                                               "Too plain?",
                                               {},
                                               {}};
    core::add_comment_range(document.anchors, first, comment, 0, 5);
    return document;
}

// Works for the shape stored_document builds, where the root's second child is the choice point. A
// document of another shape would give some other node's id here, or have no such child.
const core::Ulid& alt_id(const core::Document& document) {
    return (*document.root.children())[1].id();
}

// Walks each kind of edit through the same three questions: untouched, edited, and undone. The
// answer has to go from false to true and back to false.
TEST(ChangedDocument, EachKindOfEditCountsAndUndoingItDoesNot) {
    const core::Author bob{"Bob", core::AuthorKind::Person};
    const struct {
        std::string edit;
        // Returns whether the edit really took place. Without that, an edit that was refused would
        // look like one that is_modified failed to notice.
        std::function<bool(core::Session&)> apply;
    } cases[] = {
        {"typing", [](core::Session& s) { return s.insert_text(5, 5, "!").has_value(); }},
        {"choosing a take",
         [](core::Session& s) {
             // Both ids are copied out before select_take runs, because it changes the document
             // they are read from.
             const core::Ulid alt = alt_id(s.document());
             const core::Ulid take = (*s.document().root.children())[1].children()->back().id();
             return s.select_take(alt, take).has_value();
         }},
        {"marking a word",
         [](core::Session& s) {
             // toggle_mark is given no range, so it depends on the one set here: 0 to 5, the word
             // "Frost".
             s.move_caret(std::nullopt, 0, 5, true);
             // An error and a plain false both end as false, so either one stops the case at the
             // assertion on apply.
             return s.toggle_mark(core::Mark::Strong).value_or(false);
         }},
        {"resolving a comment",
         [&](core::Session& s) {
             // The stored document has a single comment, so begin() is certain to be the one on
             // "Frost".
             return s.resolve_comment(s.document().comments.begin()->first, bob).value_or(false);
         }},
        {"replying",
         [&](core::Session& s) {
             return s.reply(s.document().comments.begin()->first, bob, "No.").has_value();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        // Each case opens its own document, so the comparison count starts afresh and no edit
        // carries over into the next case.
        OpenDocument opened = OpenDocument::from_document(stored_document(), 1);
        core::Session session = opened.load_session();
        ASSERT_FALSE(
            opened.is_modified(session.document(), session.peer().doc().state_frontiers()));

        session.commit(core::StepKind::Typing);
        ASSERT_TRUE(c.apply(session));
        EXPECT_TRUE(opened.is_modified(session.document(), session.peer().doc().state_frontiers()));

        // One undo has to take back the whole edit; an edit that needed two would leave the
        // document changed here.
        ASSERT_TRUE(session.undo());
        EXPECT_FALSE(
            opened.is_modified(session.document(), session.peer().doc().state_frontiers()));
        // One comparison for each of the three questions. The undone document equals the stored
        // one again, yet it is compared anew: an undo leads to a version of its own, not back to
        // the first one's remembered answer.
        EXPECT_EQ(opened.comparison_count(), 3u);
    }
}

TEST(ChangedDocument, OneVersionIsComparedOnce) {
    OpenDocument opened = OpenDocument::from_document(stored_document(), 1);
    core::Session session = opened.load_session();
    // The frontiers name the version being asked about. They are kept in a variable so that both
    // questions pass the very same one, which is what lets the second be answered without
    // comparing.
    const vorn::Frontiers start = session.peer().doc().state_frontiers();
    EXPECT_FALSE(opened.is_modified(session.document(), start));
    EXPECT_FALSE(opened.is_modified(session.document(), start));
    EXPECT_EQ(opened.comparison_count(), 1u);

    ASSERT_TRUE(session.insert_text(0, 0, "The "));
    const vorn::Frontiers typed = session.peer().doc().state_frontiers();
    EXPECT_TRUE(opened.is_modified(session.document(), typed));
    EXPECT_TRUE(opened.is_modified(session.document(), typed));
    // One comparison for the starting version and one for the typed one make 2, though is_modified
    // was asked four times.
    EXPECT_EQ(opened.comparison_count(), 2u);

    // The test itself counts every time it is asked.
    EXPECT_TRUE(opened.differs_from_start(session.document()));
    // Takes no version, so nothing can be remembered: these two calls raise the count from 2 to 4.
    // Comparing the stored document with itself also shows that the count goes up when the answer
    // is false.
    EXPECT_FALSE(opened.differs_from_start(opened.stored().document));
    EXPECT_EQ(opened.comparison_count(), 4u);
}

// A window asks after every key: typing compares only the texts it touched, so that the answer
// costs what the edit does; what the edit log does not cover compares the whole document.
TEST(ChangedDocument, TypingComparesOnlyTheTextsItTouched) {
    // At 0 the key lands on the edge of the commented range, 0 to 5. At 8 it lands inside "came",
    // beyond that range.
    const struct {
        std::string edit;
        uint64_t at;
    } cases[] = {{"in the commented word", 0}, {"after it", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        OpenDocument opened = OpenDocument::from_document(stored_document(), 1);
        core::Session session = opened.load_session();
        ASSERT_FALSE(opened.has_changes(session));
        // Read after the first question, so that whatever that one cost is not charged to the
        // typing that follows.
        const uint64_t whole = opened.comparison_count();

        ASSERT_TRUE(session.insert_text(c.at, c.at, "!"));
        EXPECT_TRUE(opened.has_changes(session));
        ASSERT_TRUE(session.insert_text(c.at + 1, c.at + 1, "?"));
        EXPECT_TRUE(opened.has_changes(session));
        // Replaces two characters with nothing, which removes both the "!" and the "?". With c.at
        // at 8 that is the range 8 to 10, and the text is as it was stored.
        ASSERT_TRUE(session.insert_text(c.at, c.at + 2, ""));
        EXPECT_FALSE(opened.has_changes(session));
        // Three answers were given since the count was read, true, true and false, and none of
        // them compared the whole document.
        EXPECT_EQ(opened.comparison_count(), whole);

        const core::Ulid alt = alt_id(session.document());
        const core::Ulid take = (*session.document().root.children())[1].children()->back().id();
        // Choosing a take alters no text, so comparing the touched texts cannot answer for it. The
        // next question costs exactly one whole comparison.
        ASSERT_TRUE(session.select_take(alt, take));
        EXPECT_TRUE(opened.has_changes(session));
        EXPECT_EQ(opened.comparison_count(), whole + 1);
        // The document differs otherwise than by a text, so a typed key keeps it changed.
        ASSERT_TRUE(session.insert_text(0, 0, "!"));
        // Takes the "!" out again, so the texts match the stored ones. The chosen take still
        // differs, so the answer must not fall back to unchanged just because the typing cancelled
        // out.
        ASSERT_TRUE(session.insert_text(0, 1, ""));
        EXPECT_TRUE(opened.has_changes(session));
    }
}

// Changes a copy of the document directly, without a session, one part at a time. A part left out
// of the comparison would make its case fail by name. A new part of the document needs a case
// here.
TEST(ChangedDocument, EveryPartOfTheDocumentIsCompared) {
    const core::Document stored = stored_document();
    const struct {
        std::string change;
        std::function<void(core::Document&)> apply;
    } cases[] = {
        {"a text",
         [](core::Document& d) {
             d.root.children()->back().get<core::TextNode>()->text = core::Rope("!");
         }},
        {"a node id",
         [](core::Document& d) {
             // The text stays "." and only the id is new, so comparing what a reader sees would
             // not be enough.
             d.root.children()->back().get<core::TextNode>()->id = core::clock::new_ulid();
         }},
        {"a take label",
         [](core::Document& d) {
             (*d.root.children())[1].get<core::AltNode>()->labels = {"one", "two"};
         }},
        {"the take in use",
         [](core::Document& d) {
             const auto& takes = *(*d.root.children())[1].children();
             d.configuration[alt_id(d)] = takes.back().id();
         }},
        {"the first take named",
         [](core::Document& d) {
             // The first take is the one in use even when the configuration says nothing. Naming
             // it still counts as a change, because the configuration itself is compared and not
             // just the take that results.
             d.configuration[alt_id(d)] = (*d.root.children())[1].children()->front().id();
         }},
        {"a comment body", [](core::Document& d) { d.comments.begin()->second.body = "Fine."; }},
        {"a comment's author kind",
         [](core::Document& d) {
             // The author's name stays "Ann", so this case fails if authors are compared by name
             // alone.
             d.comments.begin()->second.author.kind = core::AuthorKind::Agent;
         }},
        {"an anchor", [](core::Document& d) { d.anchors.begin()->second.front().end = 4; }},
        {"a mark",
         [](core::Document& d) {
             core::add_mark_range(d.marks, d.root.children()->front().id(), core::Mark::Emphasis, 0,
                                  5);
         }},
    };
    for (const auto& c : cases) {
        OpenDocument opened = OpenDocument::from_document(stored, 1);
        core::Document changed = stored;
        c.apply(changed);
        EXPECT_TRUE(opened.differs_from_start(changed)) << c.change;
        // The change went into a copy, so the document all cases share must still equal the start.
        EXPECT_FALSE(opened.differs_from_start(stored)) << c.change;
    }
}

using ChangedAfterSave = test::TempFolder;

// A save lands while the writer may still be typing: what the file holds is the session's
// document at the revision the save took, so only the edits after it are compared.
TEST_F(ChangedAfterSave, OnlyEditsMadeSinceTheSaveTookTheDocumentAreCompared) {
    const struct {
        std::string while_written;
        // Returns nothing because ASSERT_TRUE leaves the function it stands in with a bare return,
        // which a lambda returning a value would not compile with.
        std::function<void(core::Session&)> edit;
        bool changed;
        // How many whole comparisons the commit and the question after it may cost together.
        // Typing costs none; a chosen take costs one.
        uint64_t whole_comparisons;
    } cases[] = {
        {"nothing", [](core::Session&) {}, false, 0},
        {"a key typed", [](core::Session& s) { ASSERT_TRUE(s.insert_text(0, 0, "B")); }, true, 0},
        {"a key typed and taken back",
         [](core::Session& s) {
             ASSERT_TRUE(s.insert_text(0, 0, "B"));
             // Removes the "B" at 0 to 1 and leaves the "A" typed before the save, so the text is
             // again what the save took.
             ASSERT_TRUE(s.insert_text(0, 1, ""));
         },
         false, 0},
        {"a take chosen",
         [](core::Session& s) {
             const core::Ulid take = (*s.document().root.children())[1].children()->back().id();
             ASSERT_TRUE(s.select_take(alt_id(s.document()), take));
         },
         true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.while_written);
        OpenDocument opened = OpenDocument::from_document(stored_document(), 1);
        core::Session session = opened.load_session();
        // Makes the saved document differ from the opened one. The "nothing" case can then answer
        // false only if the commit has moved the point that changes are measured from.
        ASSERT_TRUE(session.insert_text(0, 0, "A"));
        ASSERT_TRUE(opened.has_changes(session));
        auto prepared = opened.prepare_save(session.document(), std::nullopt, nullptr,
                                            folder_ / "story.penloft", "Ann");
        ASSERT_TRUE(prepared);
        // Must be set before c.edit runs. Taken later, the revision would include the edits made
        // during the write, and they would pass for saved ones.
        prepared->session_revision = session.revision();
        c.edit(session);
        // Read before the commit, so a whole comparison made inside commit_save would be counted
        // too.
        const uint64_t before = opened.comparison_count();
        opened.commit_save(std::move(*prepared));

        EXPECT_EQ(opened.has_changes(session), c.changed);
        EXPECT_EQ(opened.comparison_count() - before, c.whole_comparisons);
    }
}

}  // namespace
}  // namespace penloft::shared::document
