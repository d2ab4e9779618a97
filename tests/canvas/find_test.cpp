/*
 * Tests find and replace in a document view: which ranges match, which match is current, and what
 * replacing does to the text, the events and the search. A query picks its current match from the
 * caret, so the tests place the caret before they ask. Edits and undo made directly on the session
 * are followed by a refresh of the view, which brings the matches up to date, while replacements
 * go through the view itself.
 */
#include <gtest/gtest.h>

#include "tests/canvas/takes_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::CharRange;
using canvas::document::DocumentView;
using canvas::document::FindQuery;
using canvas::document::FindStatus;
using canvas::document::ViewEvent;
using Ranges = std::vector<CharRange>;

class FindTest : public canvas::testing::TakesTest {
protected:
    void open_text(std::string text) {
        // The whole text is one text node, so the offsets in the tests are offsets into this
        // string.
        open_takes(core::test::document(core::test::seq(1, {core::test::text(2, std::move(text))})));
    }
    void caret_to(uint64_t offset) {
        run([&](DocumentView& v, auto&, ui::Window&) { v.session().place_caret(offset, true); });
    }
    // No frame follows, so that the request to reveal the match is still there.
    void query(std::string needle, bool match_case = false, bool whole_word = false) {
        view_->update(app(), [&](DocumentView& v, ui::Context<DocumentView>& cx) {
            v.set_find_query(FindQuery{needle, match_case, whole_word}, cx);
        });
    }
    void replace_current(std::string_view with) {
        run([&](DocumentView& v, auto& cx, ui::Window&) { v.replace_current_match(with, cx); });
    }
    void replace_all(std::string_view with) {
        run([&](DocumentView& v, auto& cx, ui::Window&) { v.replace_all_matches(with, cx); });
    }
    const canvas::document::FindState& find() { return view().find(); }
};

TEST_F(FindTest, ReplacingAllOfOverlappingMatchesReplacesThoseFoundAndUndoesInOneStep) {
    open_text("aaaa");
    query("aa");
    // The search goes on from the end of a match, so the overlapping range from 1 to 3 is not
    // listed. The two replacements then give one event and one undo step.
    EXPECT_EQ(find().matches, (Ranges{{0, 2}, {2, 4}}));
    replace_all("b");
    EXPECT_EQ(text(), "bb");
    EXPECT_EQ(events, std::vector{ViewEvent::Replaced});
    EXPECT_EQ(find().status, FindStatus::NoMatch);
    run([](DocumentView& v, auto& cx, ui::Window&) {
        ASSERT_TRUE(v.session().undo());
        v.refresh(cx);
    });
    EXPECT_EQ(text(), "aaaa");
    EXPECT_EQ(find().matches.size(), 2u);
}

TEST_F(FindTest, AfterReplacingTheCurrentMatchTheNextByPositionIsCurrent) {
    struct Case {
        const char* name;
        const char* text;
        uint64_t caret;
        const char* replacement;
        const char* replaced;
        uint64_t current;
    };
    // The next match is sought from the end of the replacement. In "abab ab ab" matches start at
    // 0, 2, 5 and 8 and the replacement ends at 4, so the one at 5 is current, index 2. In "ab x
    // ab" it is the one at 5, index 1. In "ab x" nothing follows, so the choice wraps round to
    // index 0.
    const Case cases[] = {
        // The longer text holds a match of its own at 2: the next is the one after it.
        {"longer", "ab ab ab", 0, "abab", "abab ab ab", 2},
        {"shorter", "ab ab ab", 3, "x", "ab x ab", 1},
        {"the last", "ab ab", 5, "x", "ab x", 0},
    };
    for (const Case& c : cases) {
        open_text(c.text);
        caret_to(c.caret);
        query("ab");
        ASSERT_EQ(find().status, FindStatus::Current) << c.name;
        replace_current(c.replacement);
        EXPECT_EQ(text(), c.replaced) << c.name;
        EXPECT_EQ(find().status, FindStatus::Current) << c.name;
        EXPECT_EQ(find().current, c.current) << c.name;
    }
}

TEST_F(FindTest, CaseAndWholeWordNarrowTheMatches) {
    struct Case {
        bool match_case, whole_word;
        Ranges expected;
    };
    // The letters are found at 0, 5, 11 and 16. Matching case drops the capital at 0; whole words
    // drop 11, which has an "s" before it, and 16, which has one after it.
    const Case cases[] = {
        {false, false, {{0, 4}, {5, 9}, {11, 15}, {16, 20}}},
        {true, false, {{5, 9}, {11, 15}, {16, 20}}},
        {false, true, {{0, 4}, {5, 9}}},
        {true, true, {{5, 9}}},
    };
    open_text("Word word sword words");
    for (const Case& c : cases) {
        query("word", c.match_case, c.whole_word);
        EXPECT_EQ(find().matches, c.expected) << c.match_case << c.whole_word;
    }
}

TEST_F(FindTest, TheMatchAtOrAfterTheCaretIsCurrent) {
    struct Case {
        uint64_t caret;
        uint64_t current;
    };
    open_text("ab cd ab cd ab");
    // Inside a match, at its end, between matches, after the last.
    for (const Case c : {Case{1, 0}, Case{2, 0}, Case{4, 1}, Case{7, 1}, Case{14, 2}}) {
        caret_to(c.caret);
        query("ab");
        EXPECT_EQ(find().status, FindStatus::Current);
        EXPECT_EQ(find().current, c.current) << c.caret;
    }
}

TEST_F(FindTest, QueriesOpenAndCloseTheSearch) {
    open_text("ab ab");
    // An empty query opens the search with no matches, whereas no query at all closes it. The
    // request to reveal a match is set once "ab" is found and taken back on closing.
    query("");
    EXPECT_EQ(find().status, FindStatus::NoMatch);
    EXPECT_TRUE(find().matches.empty());
    EXPECT_FALSE(view().reveal_cell()->match);
    query("zz");
    EXPECT_EQ(find().status, FindStatus::NoMatch);
    query("ab");
    EXPECT_EQ(find().status, FindStatus::Current);
    EXPECT_TRUE(view().reveal_cell()->match);
    view_->update(app(), [](DocumentView& v, ui::Context<DocumentView>& cx) {
        v.set_find_query(std::nullopt, cx);
    });
    EXPECT_EQ(find().status, FindStatus::Closed);
    EXPECT_FALSE(find().query);
    EXPECT_FALSE(view().reveal_cell()->match);
    // A closed search replaces nothing.
    replace_all("x");
    replace_current("x");
    EXPECT_EQ(text(), "ab ab");
    EXPECT_TRUE(events.empty());
}

TEST_F(FindTest, MatchesFollowEdits) {
    open_text("ab");
    query("ab");
    caret_to(2);
    run([](DocumentView& v, auto& cx, ui::Window&) {
        // The insertion at 2 makes "ab ab". The query is not given again: it stays open, and the
        // refresh finds the second match.
        ASSERT_TRUE(v.session().replace_selection(" ab"));
        v.refresh(cx);
    });
    EXPECT_EQ(find().matches, (Ranges{{0, 2}, {3, 5}}));
}

TEST_F(FindTest, SelectingTheCurrentMatchSelectsItAndClosesTheSearch) {
    open_text("one two one");
    caret_to(5);
    query("one");
    // The caret at 5 is past the first match, so the one from 8 to 11 is selected, with the anchor
    // at its start and the head at its end.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.select_current_match(cx); });
    EXPECT_EQ(view().session().selected_text(), "one");
    const auto selection = view().session().selection();
    ASSERT_TRUE(selection);
    EXPECT_EQ(std::pair(selection->anchor, selection->head), std::pair(uint64_t{8}, uint64_t{11}));
    EXPECT_EQ(find().status, FindStatus::Closed);

    // With no match there is nothing to select, yet the search closes all the same.
    query("none");
    run([](DocumentView& v, auto& cx, ui::Window&) { v.select_current_match(cx); });
    EXPECT_EQ(find().status, FindStatus::Closed);
}

TEST_F(FindTest, ARangeThatCannotBeReplacedIsReportedAndTheOthersAreReplaced) {
    open_text("ab ab");
    query("ab");
    // The bar's own ranges, one of them past the text.
    run([](DocumentView& v, auto&, ui::Window&) { v.find().matches = {{0, 2}, {40, 42}}; });
    const std::string written = stderr_of([&] { replace_all("x"); });
    EXPECT_TRUE(written.starts_with("canvas: replace failed: ")) << written;
    EXPECT_EQ(std::ranges::count(written, '\n'), 1);
    EXPECT_EQ(text(), "x ab");
    EXPECT_EQ(events, std::vector{ViewEvent::Replaced});
}

}  // namespace PENLOFT_FILE_LOCAL
