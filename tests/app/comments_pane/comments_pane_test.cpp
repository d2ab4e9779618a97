/*
 * Tests the comment text helpers, then the comments pane beside a live document view. The fixture
 * puts a session, its view and a pane under one host and focuses the view, so a test selects by
 * offsets, presses Ctrl+Shift+K, types and presses Return as a writer would. What comes out is
 * checked on several sides: the pane's state, the comments held by the view's session, the
 * accessibility nodes, the error output and drawn pixels. Opening a document again replaces the
 * host, which lets one test loop over cases that each begin with fresh comments.
 */
#include "penloft/app/comments_pane/comments_pane.h"

#include <gtest/gtest.h>

#include "penloft/app/comments_pane/texts.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/fixture/nodes.h"
#include "tests/app/support/pane_window.h"
#include "ui/element/div.h"
#include "ui/examples/pixel_check.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using comments_pane::CommentsPane;
using View = canvas::document::DocumentView;

// The limit counts characters, not bytes: "héllo wörld" cut at 5 keeps "héllo", which is six bytes
// in UTF-8. The ellipsis comes on top of the limit and appears when something was dropped, so
// "exactly" with a limit of 7 stays whole. Each of the two malformed bytes becomes its own U+FFFD,
// and the valid "c" after them survives.
TEST(CommentTexts, CutLongTextsAndMendMalformedBytes) {
    struct Case {
        std::string text;
        size_t max;
        std::string cut;
    };
    const Case cases[] = {
        {"short", 10, "short"},
        {"exactly", 7, "exactly"},
        {"a longer name", 8, "a longer…"},
        {"héllo wörld", 5, "héllo…"},
        {std::string("ab\xff\xfe"
                     "c"),
         10, "ab\uFFFD\uFFFDc"},
        {"", 3, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comments_pane::cut_text(c.text, c.max), c.cut) << c.text;
    // A megabyte body keeps what a card shows.
    const std::string huge(1 << 20, 'x');
    // Sizes are in bytes. Since every "x" is one byte, the result is kBodyChars bytes plus the
    // three bytes of the UTF-8 ellipsis.
    EXPECT_EQ(comments_pane::cut_text(huge, comments_pane::kBodyChars).size(),
              comments_pane::kBodyChars + std::string("…").size());
}

// Covers spaces outside ASCII too: no-break space, em space, en space and ideographic space. White
// space between words stays, and a text of nothing but white space becomes empty, which is how a
// blank comment can be told from a real one.
TEST(CommentTexts, TrimUnicodeWhiteSpaceAtBothEnds) {
    EXPECT_EQ(comments_pane::trim_white_space("  \t Nice \n"), "Nice");
    EXPECT_EQ(comments_pane::trim_white_space("\u00A0\u2003two words\u3000"), "two words");
    EXPECT_EQ(comments_pane::trim_white_space(" \u2002 "), "");
}

// The document view beside its comments pane, with the window's add-comment command.
struct CommentsHost {
    ui::Entity<View> view;
    ui::Entity<CommentsPane> pane;

    // The command's handler sits on the div that wraps both the document and the pane, so an
    // action raised from the focused view reaches it on the way up. The pane has a fixed width of
    // 300 px and does not shrink; the document takes the rest.
    ui::AnyElement render(ui::Window&, ui::Context<CommentsHost>& cx) {
        const ui::Entity<CommentsHost> self = cx.entity();
        return ui::AnyElement(
            ui::div()
                .size_full()
                .flex_row()
                .bg(ui::theme(cx.app()).colors.background)
                .on_action<canvas::actions::AddComment>(
                    [self](const canvas::actions::AddComment&, ui::Window& w, ui::App& a) {
                        // The pane's handle is copied out of the host first, so nothing refers
                        // into the host's state while the update changes the app.
                        const auto pane = self.read(a).pane;
                        pane.update(a, [&](CommentsPane& shown, ui::Context<CommentsPane>& pcx) {
                            (void)shown.begin_new_comment(w, pcx);
                        });
                    })
                .child(
                    ui::div()
                        .flex_grow()
                        .min_w(ui::Pixels{0})
                        // The first line well below the pane's band, so that the cards
                        // beside it stand clear of the band.
                        .padding({ui::Pixels{96}, ui::Pixels{24}, ui::Pixels{24}, ui::Pixels{24}})
                        .child(ui::AnyElement(view)))
                .child(ui::div()
                           .w(ui::Pixels{300})
                           .flex_shrink(0)
                           .h(ui::Fraction{1})
                           .child(ui::AnyElement(pane))));
    }
};

// Holds the host between the steps of a test. The accessors read through it anew on each call,
// because entities change with every key press or update; a reference kept from an earlier call
// could describe an older state.
class CommentsPaneTest : public PaneWindowTest {
protected:
    // The order matters: the pane is created from the view, and the host from both. Focus goes to
    // the view last, so that the first key press of a test lands in the document.
    void open_document(const core::Document& document) {
        open([&](ui::Window& window, ui::App& app) {
            auto view = app.new_entity<View>([&](ui::Context<View>& cx) {
                return View(core::Session::from_document(document), canvas::ElementStyle(), cx);
            });
            auto pane = CommentsPane::create(view, window, app);
            host_ = app.new_entity<CommentsHost>([&](ui::Context<CommentsHost>&) {
                return CommentsHost{view, pane};
            });
            window.set_root(*host_);
            view.read(app).focus_handle().focus(window.focus());
        });
    }
    void open_text(const std::vector<std::string>& paragraphs) {
        open_document(shared::fixture::document_from_paragraphs(paragraphs));
    }
    const ui::Entity<View>& view_entity() { return host_->read(app()).view; }
    const View& view() { return view_entity().read(app()); }
    const CommentsPane& pane() { return host_->read(app()).pane.read(app()); }
    template <class F>
    decltype(auto) with_pane(F f) {
        return host_->read(app()).pane.update(
            app(),
            [&](CommentsPane& shown, ui::Context<CommentsPane>& cx) { return f(shown, cx); });
    }
    // Offsets count characters of the document. The first move places the caret without extending,
    // and the second extends the selection to `end`, which may lie before `start`. With equal
    // offsets the second move is left out and a bare caret remains, which is how tests open a
    // comment or leave it.
    void select(uint64_t start, uint64_t end) {
        view_entity().update(app(), [&](View& shown, ui::Context<View>& cx) {
            shown.move_caret_to(start, true, false, true, cx);
            if (end != start) shown.move_caret_to(end, true, true, true, cx);
        });
        frame();
    }
    // Writes a comment on [start, end) as the writer would: select, add, type, Enter.
    void comment(uint64_t start, uint64_t end, std::string_view body) {
        // Needs start and end to differ, since a bare caret starts no comment. The last key press
        // sends the comment, after which the keyboard is back in the view and another call can
        // follow directly.
        select(start, end);
        press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
        type(body);
        press({Qt::Key_Return});
    }
    // Lists the bodies of the visible comments, in the pane's order. Unlike entries(), this leaves
    // out resolved comments while they are hidden, so the two can differ in length.
    std::vector<std::string> listed() {
        std::vector<std::string> bodies;
        for (const core::AnchoredComment* entry : pane().visible_comments())
            bodies.push_back(entry->comment.body);
        return bodies;
    }
    bool focus_in_view() { return view().focus_handle().is_focused(window().focus()); }

    std::optional<ui::Entity<CommentsHost>> host_;
};

TEST_F(CommentsPaneTest, AddingThroughTheKeysListsTheCommentByTheWriter) {
    open_text({"The quick brown fox jumps."});
    select(4, 9);
    press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
    // Checked before typing: the selection is captured when the command runs, so [4, 9), the word
    // "quick", stays the anchor even though the keyboard moves to the comment's input.
    ASSERT_TRUE(pane().new_comment().has_value());
    EXPECT_EQ(pane().new_comment()->anchor_start, 4u);
    EXPECT_EQ(pane().new_comment()->anchor_end, 9u);
    EXPECT_NE(find(ui::AccessRole::text_input, "Comment"), nullptr);
    type("Too fast");
    press({Qt::Key_Return});

    EXPECT_FALSE(pane().new_comment().has_value());
    EXPECT_TRUE(focus_in_view());
    ASSERT_EQ(listed(), std::vector<std::string>{"Too fast"});
    const core::AnchoredComment& added = pane().entries().front();
    // The author is filled in by the pane or session, not typed: a comment made here is by the
    // person "Writer".
    EXPECT_EQ(added.comment.author, (core::Author{"Writer", core::AuthorKind::Person}));
    EXPECT_EQ(added.visible.front().start, 4u);
    EXPECT_EQ(added.visible.front().end, 9u);
}

// Selecting from 9 back to 4 must give the same anchor as 4 to 9, since an anchor's start may not
// lie after its end.
TEST_F(CommentsPaneTest, ABackwardSelectionIsKeptInDocumentOrder) {
    open_text({"The quick brown fox jumps."});
    select(9, 4);
    press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
    ASSERT_TRUE(pane().new_comment().has_value());
    EXPECT_EQ(pane().new_comment()->anchor_start, 4u);
    EXPECT_EQ(pane().new_comment()->anchor_end, 9u);
}

// Three ways to end a started comment without adding it. The session is checked as well as the
// pane's entries, so a comment that was stored but not listed would also fail.
TEST_F(CommentsPaneTest, BlankEscapedOrInterruptedCommentsAddNothing) {
    enum class Ending { Blank, Escape, TypingInTheDocument };
    for (const Ending ending : {Ending::Blank, Ending::Escape, Ending::TypingInTheDocument}) {
        SCOPED_TRACE(static_cast<int>(ending));
        open_text({"The quick brown fox jumps."});
        select(4, 9);
        press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
        ASSERT_TRUE(pane().new_comment().has_value());
        switch (ending) {
            case Ending::Blank:
                type("   ");
                press({Qt::Key_Return});
                break;
            case Ending::Escape:
                type("Later");
                press({Qt::Key_Escape});
                break;
            case Ending::TypingInTheDocument:
                type("Later");
                // The text goes straight to the view, because the keyboard is in the comment's
                // input and typed keys would land there. A change to the document alone is enough
                // to drop the unfinished comment.
                view_entity().update(app(), [](View& shown, ui::Context<View>& cx) {
                    shown.type_text(std::nullopt, "!", cx);
                });
                frame();
                break;
        }
        EXPECT_FALSE(pane().new_comment().has_value());
        EXPECT_TRUE(pane().entries().empty());
        EXPECT_TRUE(view().session().comments().empty());
        // Return and Escape hand the keyboard back to the document. The third case changed the
        // view directly, so where the focus ends up is not checked.
        if (ending != Ending::TypingInTheDocument) {
            EXPECT_TRUE(focus_in_view());
        }
    }
}

TEST_F(CommentsPaneTest, WithoutASelectionNoCommentIsStarted) {
    open_text({"The quick brown fox jumps."});
    select(4, 4);
    press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
    EXPECT_FALSE(pane().new_comment().has_value());
}

TEST_F(CommentsPaneTest, ReplyingThroughTheOpenCardAppendsAndEmptiesTheInput) {
    open_text({"The quick brown fox jumps."});
    comment(4, 9, "Too fast");
    // Adding leaves the caret by the comment; moving it to 20, outside [4, 9), makes sure that the
    // card is opened by the selection below and not by the caret.
    select(20, 20);
    // A click on the card opens it with its reply input.
    const std::string card = "Too fast";
    ASSERT_EQ(pane().entries().size(), 1u);
    with_pane([&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
        shown.select_comment(shown.entries().front().id, window(), cx);
    });
    frame();
    ASSERT_TRUE(pane().reply_input().has_value());
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Reply"));
    type("Agreed");
    press({Qt::Key_Return});
    const auto replies = view().session().comments().front().comment.replies;
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies.front().body, "Agreed");
    EXPECT_EQ(replies.front().author.name, "Writer");
    // The input outlives the reply: it is still there, but empty, so a second reply can be typed
    // without opening the card again.
    ASSERT_TRUE(pane().reply_input().has_value());
    EXPECT_EQ(pane().reply_input()->input.read(app()).text(), "");
    // A blank reply sends nothing.
    type("  ");
    press({Qt::Key_Return});
    EXPECT_EQ(view().session().comments().front().comment.replies.size(), 1u);
}

// The opened comment follows the caret: at 20 it is outside [4, 9) and nothing is open, at 6 it is
// inside and the card opens with its reply input, without any click on the pane.
TEST_F(CommentsPaneTest, TheCaretInACommentOpensIt) {
    open_text({"The quick brown fox jumps."});
    comment(4, 9, "Too fast");
    select(20, 20);
    EXPECT_EQ(pane().opened(), std::nullopt);
    select(6, 6);
    ASSERT_TRUE(pane().opened().has_value());
    EXPECT_EQ(*pane().opened(), pane().entries().front().id);
    EXPECT_TRUE(pane().reply_input().has_value());
}

TEST_F(CommentsPaneTest, ResolvingShowsTheBandAndShowResolvedListsResolvedComments) {
    open_text({"The quick brown fox jumps over the lazy dog."});
    comment(4, 9, "Too fast");
    comment(35, 39, "Unkind");
    ASSERT_EQ(listed(), (std::vector<std::string>{"Too fast", "Unkind"}));
    // Nothing resolved: the switch cannot turn on, and there is no band.
    with_pane([](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
        // Asking for resolved comments when there are none is ignored instead of remembered;
        // otherwise the first comment to be resolved would stay in the list.
        shown.set_show_resolved(true, cx);
    });
    EXPECT_FALSE(pane().show_resolved());
    EXPECT_EQ(find(ui::AccessRole::switch_button, "Show Resolved"), nullptr);

    // Resolve the first through its card's button.
    select(6, 6);
    ASSERT_TRUE(click(ui::AccessRole::button, "Resolve"));
    EXPECT_EQ(listed(), std::vector<std::string>{"Unkind"});
    // Its card left the list under the pointer: it is no longer taken as hovered.
    EXPECT_EQ(pane().hovered(), std::nullopt);
    ASSERT_TRUE(click(ui::AccessRole::switch_button, "Show Resolved"));
    EXPECT_TRUE(pane().show_resolved());
    EXPECT_EQ(listed(), (std::vector<std::string>{"Too fast", "Unkind"}));
    // Resolved while hidden, it closed; opened again it shows Reopen and no reply input.
    EXPECT_EQ(pane().opened(), std::nullopt);
    with_pane([&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
        shown.select_comment(shown.entries().front().id, window(), cx);
    });
    frame();
    EXPECT_FALSE(pane().reply_input().has_value());
    EXPECT_EQ(find(ui::AccessRole::button, "Resolve"), nullptr);
    ASSERT_TRUE(click(ui::AccessRole::button, "Reopen"));
    // Reopening the last resolved comment also turns the switch off and removes its band. With the
    // setting left on, the switch would be gone while its state still applied to the next resolve.
    EXPECT_FALSE(pane().show_resolved());
    EXPECT_EQ(find(ui::AccessRole::switch_button, "Show Resolved"), nullptr);
    EXPECT_EQ(listed(), (std::vector<std::string>{"Too fast", "Unkind"}));
}

TEST_F(CommentsPaneTest, ResolvingTheOpenCommentKeepsItOpenOnlyWhileResolvedOnesAreShown) {
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        open_text({"The quick brown fox jumps over the lazy dog."});
        comment(4, 9, "Too fast");
        comment(35, 39, "Unkind");
        // In this pass "lazy" is resolved first, because the switch exists only once something is
        // resolved. Both comments therefore end up resolved and listed, while the other pass
        // resolves just "quick" and hides it.
        if (shown) {
            select(36, 36);
            ASSERT_TRUE(click(ui::AccessRole::button, "Resolve"));
            ASSERT_TRUE(click(ui::AccessRole::switch_button, "Show Resolved"));
        }
        select(6, 6);
        ASSERT_TRUE(pane().opened().has_value());
        // The id is copied before the click, since resolving may clear the opened comment it is
        // read from.
        const core::Ulid first = *pane().opened();
        ASSERT_TRUE(click(ui::AccessRole::button, "Resolve"));
        EXPECT_NE(find(ui::AccessRole::switch_button, "Show Resolved"), nullptr);
        EXPECT_FALSE(pane().reply_input().has_value());
        if (shown) {
            EXPECT_EQ(pane().opened(), first);
            EXPECT_EQ(listed(), (std::vector<std::string>{"Too fast", "Unkind"}));
            EXPECT_NE(find(ui::AccessRole::button, "Reopen"), nullptr);
        } else {
            EXPECT_EQ(pane().opened(), std::nullopt);
            EXPECT_EQ(listed(), std::vector<std::string>{"Unkind"});
        }
    }
}

TEST_F(CommentsPaneTest, TheHoveredCardShowsItsButtonAndAClickGivesItTheReplyInput) {
    open_text({"The quick brown fox jumps over the lazy dog."});
    comment(4, 9, "Too fast");
    comment(35, 39, "Unkind");
    select(6, 6);
    ASSERT_TRUE(pane().reply_input().has_value());
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Reply"));
    // Entries follow the document, so the last one is the comment on "lazy", whose card is not
    // open yet.
    const core::Ulid second = pane().entries().back().id;
    // The first card's button is the only one until the pointer rests on the second card.
    ASSERT_EQ(count(ui::AccessRole::button, "Resolve"), 1u);
    const ui::AccessNode* open_button = find(ui::AccessRole::button, "Resolve");
    ASSERT_NE(open_button, nullptr);
    ui::Point below{open_button->bounds.origin.x - 100, 0};
    // The second card stands under the first: walk down until it is hovered.
    for (float y = open_button->bounds.origin.y + 30; y < kWindow.height; y += 10) {
        below.y = y;
        move_to(below);
        if (pane().hovered() == second) break;
    }
    ASSERT_EQ(pane().hovered(), second);
    EXPECT_EQ(count(ui::AccessRole::button, "Resolve"), 2u);
    // A click there opens it; the reply input that held the keyboard gives it to the pane.
    click_at(below);
    EXPECT_EQ(pane().opened(), second);
    ASSERT_TRUE(pane().reply_input().has_value());
    EXPECT_EQ(pane().reply_input()->comment, second);
    // The keyboard goes to the pane itself and not to the new card's input, so keys typed after
    // the click do not start a reply by accident.
    EXPECT_TRUE(pane().focus_handle().is_focused(window().focus()));
}

// Each failure must be reported on stderr as "comments: <what> failed: <reason>". Capture starts
// after the first, successful comment and ends before the checks, so all four failures fall within
// it.
TEST_F(CommentsPaneTest, EachFailurePrintsItsLine) {
    open_text({"The quick brown fox.", "Jumps."});
    // A selection over the paragraph break alone covers no words.
    comment(0, 3, "First");
    ::testing::internal::CaptureStderr();
    // "The quick brown fox." is 20 characters long, so [20, 21) covers just the break before
    // "Jumps.". It is not empty, so the command does start a comment, and the failure comes when
    // it is sent.
    select(20, 21);
    press({Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier});
    type("Between");
    press({Qt::Key_Return});
    // A freshly made id belongs to no comment, which makes both calls below fail with a message
    // whose full text is known.
    const core::Ulid gone = core::clock::new_ulid();
    with_pane([&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
        shown.resolve(gone, cx);
        shown.reopen(gone, cx);
    });
    // A reply to a comment the document no longer holds: its adding undone behind the pane.
    select(1, 1);
    // The card has to be open before the undo, since its reply input is what still points at the
    // comment afterwards.
    ASSERT_TRUE(pane().reply_input().has_value());
    view_entity().update(app(),
                         [](View& shown, ui::Context<View>&) { (void)shown.session().undo(); });
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Reply"));
    type("Still?");
    press({Qt::Key_Return});
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string missing = "No comment " + gone.to_string() + " in the penloft";
    EXPECT_NE(printed.find("comments: add failed: Nothing to comment on: no words selected\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("comments: resolve failed: " + missing + "\n"), std::string::npos);
    EXPECT_NE(printed.find("comments: reopen failed: " + missing + "\n"), std::string::npos);
    EXPECT_NE(printed.find("comments: reply failed: No comment "), std::string::npos) << printed;
    // A reply that could not be stored keeps its text in the input, so the writer loses nothing.
    EXPECT_EQ(pane().reply_input()->input.read(app()).text(), "Still?");
}

// One paragraph of `words` words with a comment on each; every tenth by an agent, with a
// megabyte body and a name of a megabyte, some of it not UTF-8.
core::Document commented_words(size_t words) {
    std::string text;
    // One digit per word keeps every word two characters wide, so word i starts at 3 * i: word 12
    // is "w2" at [36, 38).
    for (size_t i = 0; i < words; ++i)
        text += (i ? " w" : "w") + std::to_string(i % 10);
    core::Document document = shared::fixture::document_from_paragraphs({text});
    const core::Ulid node = document.root.children()->front().id();
    std::vector<core::CommentAnchor> anchors;
    for (size_t i = 0; i < words; ++i) {
        const core::Ulid id = core::clock::new_ulid();
        core::Comment record{.author = {"Writer", core::AuthorKind::Person},
                             .at = core::clock::now(),
                             .body = "Note " + std::to_string(i),
                             .replies = {},
                             .resolved = std::nullopt};
        if (i % 10 == 0) {
            record.author.name.assign(1 << 20, 'n');
            // A lone 0xFF byte is never valid UTF-8, so drawing the name has to mend it as well as
            // cut it.
            record.author.name[1] = '\xff';
            record.author.kind = core::AuthorKind::Agent;
            record.body.assign(1 << 20, 'b');
        }
        document.comments.emplace(id, std::move(record));
        anchors.push_back({id, i * 3, i * 3 + 2});
    }
    // Anchors are put in core::anchor_order before they are stored, so the document does not
    // depend on the order in which they were built.
    std::ranges::sort(anchors, core::anchor_order);
    document.anchors.emplace(node, std::move(anchors));
    return document;
}

TEST_F(CommentsPaneTest, ThousandsOfCommentsWithMegabyteTextsAreListedAndDrawn) {
    open_document(commented_words(2000));
    EXPECT_EQ(pane().entries().size(), 2000u);
    EXPECT_EQ(pane().visible_comments().size(), 2000u);
    // Offset 3 is the start of word 1, whose anchor is [3, 5); the anchor of word 0 ends at 2. So
    // a caret on an anchor's first character already opens its comment.
    select(3, 3);
    ASSERT_TRUE(pane().opened().has_value());
    frame();
    EXPECT_NE(find(ui::AccessRole::button, "Resolve"), nullptr);
}

TEST_F(CommentsPaneTest, ThePaneIsDrawnInItsColoursLightAndDark) {
    for (const bool dark : {false, true}) {
        open_text({"The quick brown fox jumps over the lazy dog."});
        set_dark(dark);
        // The view has its own dark setting, separate from the window's, and both have to change
        // for the picture to match.
        view_entity().update(app(), [&](View& shown, ui::Context<View>& cx) {
            shown.set_dark_appearance(dark, cx);
        });
        comment(4, 9, "Too fast for a fox of its age.");
        comment(35, 39, "Unkind to the dog.");
        select(36, 36);
        ASSERT_TRUE(click(ui::AccessRole::button, "Resolve"));
        ASSERT_TRUE(click(ui::AccessRole::switch_button, "Show Resolved"));
        select(6, 6);
        // Rests the pointer near the bottom of the pane, below the cards, so that no hover colour
        // gets into the picture.
        move_to({kWindow.width - 150, kWindow.height - 10});
        const std::string name = std::string("comments-pane-") + (dark ? "dark" : "light") + ".png";
        const ui::ImageData image = picture(name);
        ASSERT_GT(image.width, 0);
        const ui::Theme& theme = ui::theme(app());
        const ui::AccessNode* resolve = find(ui::AccessRole::button, "Resolve");
        ASSERT_NE(resolve, nullptr);
        // Left of the open card's button: the card's 5 % tint over the pane's background.
        const int y = static_cast<int>(resolve->bounds.origin.y + resolve->bounds.size.height / 2);
        // 60 px left of the button, at half its height, is a spot inside the card beside the
        // button's label.
        const int x = static_cast<int>(resolve->bounds.origin.x) - 60;
        const ui::Rgba open_card = examples::pixel_at(image, x, y);
        EXPECT_FALSE(examples::same_color(open_card, theme.colors.background)) << name;
        // The band's bottom edge and the pane's own background below the last card.
        EXPECT_TRUE(
            examples::same_color(examples::pixel_at(image, kWindow.width - 10, kWindow.height - 10),
                                 theme.colors.background))
            << name;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
