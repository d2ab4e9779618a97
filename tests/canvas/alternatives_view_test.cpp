/*
 * Drives the alternatives popup through a document view and its list, checking what the view
 * shows, which take is in use and who has the keyboard. A test opens the takes, puts the caret in
 * a choice point and only then opens the popup. Selecting a row changes the main text as a
 * preview, while the document's own text waits for a confirm. The helpers that reach the list go
 * through the view's popup, so they may be called only while one is open.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/document/alternatives_popup.h"
#include "tests/canvas/takes_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::alternatives::AlternativeList;
using canvas::document::DocumentView;
using canvas::document::ViewEvent;
using canvas::testing::id;
using Events = std::vector<ViewEvent>;

// Finds every "xy" misspelt.
class XyChecker final : public canvas::WordChecker {
public:
    // Ranges are half-open byte ranges, and the search resumes after each match, so they never
    // overlap: "xy" alone gives {0, 2}.
    canvas::SpellRanges check(std::string_view text) const override {
        canvas::SpellRanges found;
        for (size_t at = text.find("xy"); at != std::string_view::npos; at = text.find("xy", at + 2))
            found.emplace_back(at, at + 2);
        return found;
    }
    // Answers at once and never with a PendingAnswer, so a test need not wait for spelling
    // results.
    std::variant<canvas::SpellRanges, canvas::PendingAnswer> check_if_ready(
        std::string_view text) const override {
        return check(text);
    }
    std::vector<std::string> guesses(std::string_view) const override { return {}; }
    void learn(std::string_view) override {}
    void ignore(std::string_view) override {}
    // Learning and ignoring do nothing here, so the answers cannot change and the generation can
    // stay constant.
    uint64_t generation() const override { return 0; }
};

class AlternativesViewTest : public canvas::testing::TakesTest {
protected:
    void open_popup() {
        run([](DocumentView& v, auto& cx, ui::Window& w) { v.open_alternatives(w, cx); });
    }
    ui::Entity<ui::List> list() { return view().popup()->popup->read(app()).list(); }
    // The cast is unchecked: it relies on the popup's list having an AlternativeList as its
    // delegate.
    const AlternativeList& rows() {
        return static_cast<const AlternativeList&>(list().read(app()).delegate());
    }
    // What the list does when the writer moves to a row or confirms it.
    void select_row(size_t row) {
        list().update(app(), [&](ui::List& l, ui::Context<ui::List>& cx) { l.select(row, cx); });
        frame();
    }
    void confirm_row(size_t row) {
        list().update(app(), [&](ui::List& l, ui::Context<ui::List>& cx) {
            // Confirming takes no row of its own but acts on the selected one, so the selection
            // has to come first.
            l.select(row, cx);
            l.confirm(cx);
        });
        frame();
    }
};

TEST_F(AlternativesViewTest, NothingOpensOutsideAChoicePoint) {
    open_takes();
    // Offset 12 lies in the plain word "end" of "ab one cdp end".
    caret_at(12, 2);
    open_popup();
    EXPECT_FALSE(view().popup());
    EXPECT_EQ(events, Events{});
}

TEST_F(AlternativesViewTest, OpeningSelectsTheRowOfTheTakeInUse) {
    open_takes();
    caret_at(5, 1);
    // Moves from take 5 to take 6, so that the expected row is 1 and a popup that merely selected
    // its first row would fail.
    run([](DocumentView& v, auto& cx, ui::Window&) { v.cycle_take(1, cx); });
    // Drops whatever the setup emitted, so that the last check sees the events of opening alone.
    events.clear();
    open_popup();
    ASSERT_TRUE(view().popup());
    const auto& popup = *view().popup();
    EXPECT_EQ(popup.alternative, id(4));
    EXPECT_EQ(popup.entries, (std::vector{id(5), id(6), id(7)}));
    EXPECT_EQ(popup.current, 1u);
    EXPECT_EQ(popup.previewed, 1u);
    EXPECT_FALSE(popup.preview);
    EXPECT_EQ(rows().selected_index(), 1u);
    EXPECT_EQ(view().active_alt(), id(4));
    EXPECT_EQ(events, Events{ViewEvent::PopupOpened});
}

TEST_F(AlternativesViewTest, SelectingARowPreviewsItsTakeAndTheTakeInUseShowsNone) {
    open_takes();
    caret_at(5, 1);
    open_popup();
    select_row(2);
    ASSERT_TRUE(view().popup()->preview);
    EXPECT_EQ(view().main_text()->text, "ab xy cdp end");
    // The preview stays out of the document: its text still has "one" where the view shows "xy".
    EXPECT_EQ(text(), "ab one cdp end");
    // Row 0 is the take already in use, so going back to it removes the preview instead of making
    // one of the same text.
    select_row(0);
    EXPECT_FALSE(view().popup()->preview);
    EXPECT_EQ(view().main_text()->text, "ab one cdp end");
}

TEST_F(AlternativesViewTest, ARowKeptByTheSearchPreviewsItsOwnTake) {
    open_takes();
    caret_at(5, 1);
    open_popup();
    list().update(app(), [](ui::List& l, ui::Context<ui::List>&) {
        l.delegate().perform_search("xy");
    });
    // The search leaves entry 2 as row 0. Were the row taken for an entry number, this would
    // select the take in use and no preview would appear.
    select_row(0);
    ASSERT_TRUE(view().popup()->preview);
    EXPECT_EQ(view().main_text()->text, "ab xy cdp end");
}

TEST_F(AlternativesViewTest, ConfirmingPutsTheTakeInUseAndClosesThePopup) {
    open_takes();
    caret_at(5, 1);
    open_popup();
    confirm_row(1);
    EXPECT_FALSE(view().popup());
    EXPECT_EQ(in_use(4), id(6));
    EXPECT_EQ(text(), "ab three cdp end");
    EXPECT_TRUE(focused());
    // The caret lands at the end of the new take: "three" starts at 3 and is 5 bytes long.
    EXPECT_EQ(view().session().caret_offset(*view().session().projection()), 8u);
}

TEST_F(AlternativesViewTest, EscapeDropsThePreview) {
    open_takes();
    caret_at(5, 1);
    open_popup();
    select_row(1);
    ASSERT_TRUE(view().popup()->preview);
    run([](DocumentView& v, auto& cx, ui::Window& w) { v.escape(w, cx); });
    EXPECT_FALSE(view().popup());
    EXPECT_EQ(view().main_text()->text, "ab one cdp end");
    EXPECT_EQ(in_use(4), id(5));
    // The frame after gave the keyboard back to the view.
    EXPECT_TRUE(focused());
}

TEST_F(AlternativesViewTest, TheListsCancelClosesThePopupAsEscapeDoes) {
    open_takes();
    caret_at(5, 1);
    open_popup();
    select_row(2);
    // The cancel comes from the list here rather than from the view, and the view must still close
    // the popup and drop the preview of row 2.
    list().update(app(), [](ui::List& l, ui::Context<ui::List>& cx) { l.cancel(cx); });
    EXPECT_FALSE(view().popup());
    EXPECT_EQ(view().main_text()->text, "ab one cdp end");
}

TEST_F(AlternativesViewTest, MisspeltWordsOfTheTakesAreWavedOnlyWithSpellingOn) {
    struct Case {
        bool checker;
        bool spelling;
        bool waved;
    };
    for (const Case c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        // Opened anew for each case: the last case sets no checker and must not find the one an
        // earlier case set.
        open_takes();
        run([&](DocumentView& v, auto& cx, ui::Window&) {
            if (c.checker) v.set_checker(std::make_shared<XyChecker>(), cx);
            v.set_spelling(c.spelling, cx);
        });
        caret_at(5, 1);
        open_popup();
        const auto& misspelt = rows().entries().misspelt;
        // There is one set of ranges per take, even when no checker is set or spelling is off, so
        // the sets can be indexed like the entries.
        ASSERT_EQ(misspelt.size(), 3u);
        EXPECT_TRUE(misspelt[0].empty());
        // Offsets count from the start of the take's own text, not from its place in the document,
        // hence {0, 2} for "xy".
        EXPECT_EQ(misspelt[2], (c.waved ? canvas::SpellRanges{{0, 2}} : canvas::SpellRanges{}))
            << c.checker << c.spelling;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
