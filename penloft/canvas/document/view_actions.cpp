// The view's listeners for its actions: all 71 "penloft::" actions but AddComment, which goes on
// to the document window. Each runs its handler in an update of the view; only IndentItem and
// OutdentItem outside a list leave the action to the listeners further out.
#include "penloft/canvas/document/view_actions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/element/div.h"

namespace penloft::canvas::document {
namespace {

namespace act = actions;
using core::MarkerKind;

// What a handler is given besides the view and its action.
struct Call {
    // These refer to the arguments of the running dispatch, so a handler must not keep them beyond
    // its call.
    ui::Window& window;
    ui::App& app;
    ui::Context<DocumentView>& cx;
    ui::DispatchContext& dispatch;
};

// Adds a listener for one action type and gives the div back, which callers must assign, since the
// root was moved in. The listener keeps its own copy of the handler and a weak reference to the
// view. The handler is called as const, so a mutable lambda would not compile here.
template <class A, class Handler>
ui::Div on(ui::Div root, const ui::WeakEntity<DocumentView>& view, Handler handler) {
    return std::move(root).on_action<A>([view, handler](const A& action,
                                                        ui::DispatchContext& dispatch,
                                                        ui::Window& window, ui::App& app) {
        (void)view.update(app, [&](DocumentView& self, ui::Context<DocumentView>& cx) {
            Call call{window, app, cx, dispatch};
            handler(self, action, call);
        });
    });
}

// Level 0 turns a heading back into a paragraph. Levels above 6 are held at 6, so 9 gives a level
// 6 section.
void set_heading(DocumentView& view, uint8_t level, Call& call) {
    view.clear_marked_range();
    core::Session& session = view.session();
    core::SessionResult<void> result;
    if (level != 0) {
        result = session.set_block_kind(MarkerKind::section(std::min<uint8_t>(level, 6)),
                                        core::StepKind::Heading);
    } else if (session.heading_level_at_caret()) {
        result = session.set_block_kind(MarkerKind::para(), core::StepKind::Heading);
    }
    view.finish_heading_edit(std::move(result), "heading", call.cx);
}

// One level deeper (+1) or shallower (-1), for a heading that has a level there.
void relevel(DocumentView& view, int step, Call& call) {
    view.clear_marked_range();
    const std::optional<uint8_t> level = view.session().heading_level_at_caret();
    if (!level) return;
    // Computed as an int, so the level above 1 is 0 and the one below 6 is 7, and both are refused
    // without an edit.
    const int next = *level + step;
    if (next < 1 || next > 6) return;
    view.finish_heading_edit(
        view.session().set_block_kind(MarkerKind::section(static_cast<uint8_t>(next)),
                                      core::StepKind::Heading),
        "relevel", call.cx);
}

enum class ListAction { Bulleted, Numbered, Indent, Outdent };

// The kind the caret's block becomes, or none when it stays as it is.
std::optional<MarkerKind> next_list_kind(ListAction action, const std::optional<MarkerKind>& now) {
    // Indent and Outdent read the current item without a check, so they may be asked for only when
    // the caret is in a list; list_edit returns before this otherwise. The two list kinds also
    // accept a block outside a list.
    switch (action) {
        case ListAction::Bulleted:
        case ListAction::Numbered: {
            const bool ordered = action == ListAction::Numbered;
            // The list actions work as toggles. Outside a list they make an item of depth 1, on an
            // item of the same sort they go back to a paragraph, and on the other sort they change
            // only the sort: a numbered item of depth 3 becomes a bulleted one of depth 3.
            if (!now) return MarkerKind::item(ordered, 1);
            if (now->ordered == ordered) return MarkerKind::para();
            return MarkerKind::item(ordered, now->depth);
        }
        case ListAction::Indent:
            // Depth 9 is the deepest; another indent gives no kind, and the block stays as it is.
            if (now->depth >= 9) return std::nullopt;
            return MarkerKind::item(now->ordered, static_cast<uint8_t>(now->depth + 1));
        case ListAction::Outdent:
            // Moving out from depth 1 leaves the list altogether.
            if (now->depth <= 1) return MarkerKind::para();
            return MarkerKind::item(now->ordered, static_cast<uint8_t>(now->depth - 1));
    }
    // Reached by none of the four actions, which all return above; without it the function would
    // end without a value for any other.
    return std::nullopt;
}

void list_edit(DocumentView& view, ListAction action, Call& call) {
    const std::optional<MarkerKind> now = view.session().list_at_caret();
    const bool indenting = action == ListAction::Indent || action == ListAction::Outdent;
    // Checked before the marked range is cleared, so an action the view passes on has changed
    // nothing in it.
    if (indenting && !now) {
        // Tab and Shift+Tab outside a list are not the view's.
        call.dispatch.propagate();
        return;
    }
    view.clear_marked_range();
    // Stays false when there is no new kind to set, and finish_list_edit is called all the same.
    // It can so tell three outcomes apart: unchanged, changed and failed.
    core::SessionResult<bool> result = false;
    if (const std::optional<MarkerKind> kind = next_list_kind(action, now)) {
        auto set = view.session().set_block_kind(*kind, core::StepKind::Item);
        if (set) {
            result = true;
        } else {
            result = std::unexpected(std::move(set).error());
        }
    }
    view.finish_list_edit(std::move(result), call.cx);
}

void undo_or_redo(DocumentView& view, bool redo, Call& call) {
    view.clear_marked_range();
    const bool changed = redo ? view.session().redo() : view.session().undo();
    // The session says whether it had a step to take; with an empty history the view is not
    // refreshed.
    if (changed) view.refresh(call.cx);
}

void page(DocumentView& view, int direction, bool extend, Call& call) {
    const FrameGeometry& geometry = *view.geometry_cell();
    // With no main blocks in the geometry there are no lines to page over.
    if (geometry.main_blocks().empty()) return;
    const int64_t lines = page_step(geometry.visible.size.height, view.style().line_height);
    // The product can't overflow, since page_step returns at most one less than the largest
    // int64_t and the direction is 1 or -1.
    view.move_by_lines(direction * lines, extend, call.cx);
}

// The view replaces the word only while its range still holds it, and then refreshes and
// announces the replacement itself; a guess that no longer fits changes nothing.
void replace_word(DocumentView& view, const act::ReplaceWord& guess, Call& call) {
    view.clear_marked_range();
    (void)view.replace_word(guess.column, CharRange{guess.range.start, guess.range.end}, guess.word,
                            guess.with, call.cx);
}

// Adds the listeners that move the caret, each beside its selecting twin. The small factories turn
// a direction and an extend flag into a handler, so the two differ only in that flag.
ui::Div caret_and_selection(ui::Div root, const ui::WeakEntity<DocumentView>& v) {
    auto chars = [](int direction, bool extend) {
        // Captures by value, because the factory's parameters are gone when the action arrives.
        // The action is taken as const auto& so that one factory serves several action types. The
        // factories below do the same.
        return [=](DocumentView& view, const auto&, Call& c) {
            view.move_by_chars(direction, extend, c.cx);
        };
    };
    auto words = [](bool forward, bool extend) {
        return [=](DocumentView& view, const auto&, Call& c) {
            view.move_by_word(forward, extend, c.cx);
        };
    };
    auto lines = [](int64_t count, bool extend) {
        return [=](DocumentView& view, const auto&, Call& c) {
            view.move_by_lines(count, extend, c.cx);
        };
    };
    auto paragraph = [](bool end, bool extend) {
        return [=](DocumentView& view, const auto&, Call& c) {
            view.move_to_paragraph_edge(end, extend, c.cx);
        };
    };
    auto document = [](bool end, bool extend) {
        return [=](DocumentView& view, const auto&, Call& c) {
            // Cleared before the jump, so a later move up or down does not aim for the horizontal
            // position from before it.
            view.clear_goal_x();
            view.move_to_document_edge(end, extend, c.cx);
        };
    };
    auto pages = [](int direction, bool extend) {
        return [=](DocumentView& view, const auto&, Call& c) { page(view, direction, extend, c); };
    };
    root = on<act::MoveLeft>(std::move(root), v, chars(-1, false));
    root = on<act::MoveRight>(std::move(root), v, chars(1, false));
    root = on<act::SelectLeft>(std::move(root), v, chars(-1, true));
    root = on<act::SelectRight>(std::move(root), v, chars(1, true));
    root = on<act::MoveWordLeft>(std::move(root), v, words(false, false));
    root = on<act::MoveWordRight>(std::move(root), v, words(true, false));
    root = on<act::SelectWordLeft>(std::move(root), v, words(false, true));
    root = on<act::SelectWordRight>(std::move(root), v, words(true, true));
    root = on<act::MoveUp>(std::move(root), v, lines(-1, false));
    root = on<act::MoveDown>(std::move(root), v, lines(1, false));
    root = on<act::SelectUp>(std::move(root), v, lines(-1, true));
    root = on<act::SelectDown>(std::move(root), v, lines(1, true));
    // The line edges have separate methods for moving and selecting instead of an extend flag, so
    // they get handlers of their own.
    root = on<act::MoveToLineStart>(
        std::move(root), v,
        [](DocumentView& view, const auto&, Call& c) { view.move_to_line_start(c.cx); });
    root = on<act::MoveToLineEnd>(std::move(root), v, [](DocumentView& view, const auto&, Call& c) {
        view.move_to_line_end(c.cx);
    });
    root = on<act::SelectToLineStart>(
        std::move(root), v,
        [](DocumentView& view, const auto&, Call& c) { view.select_to_line_start(c.cx); });
    root = on<act::SelectToLineEnd>(
        std::move(root), v,
        [](DocumentView& view, const auto&, Call& c) { view.select_to_line_end(c.cx); });
    root = on<act::MoveToParagraphStart>(std::move(root), v, paragraph(false, false));
    root = on<act::MoveToParagraphEnd>(std::move(root), v, paragraph(true, false));
    root = on<act::SelectToParagraphStart>(std::move(root), v, paragraph(false, true));
    root = on<act::SelectToParagraphEnd>(std::move(root), v, paragraph(true, true));
    root = on<act::MoveToDocumentStart>(std::move(root), v, document(false, false));
    root = on<act::MoveToDocumentEnd>(std::move(root), v, document(true, false));
    root = on<act::SelectToDocumentStart>(std::move(root), v, document(false, true));
    root = on<act::SelectToDocumentEnd>(std::move(root), v, document(true, true));
    root = on<act::PageUp>(std::move(root), v, pages(-1, false));
    root = on<act::PageDown>(std::move(root), v, pages(1, false));
    root = on<act::SelectPageUp>(std::move(root), v, pages(-1, true));
    root = on<act::SelectPageDown>(std::move(root), v, pages(1, true));
    return on<act::SelectAll>(std::move(root), v, [](DocumentView& view, const auto&, Call& c) {
        view.select_all(c.cx);
    });
}

// Adds the listeners that change the text, its block kinds and its marks, with the clipboard and
// the history. Handlers with rules of their own go to the functions above; the rest call the view
// directly.
ui::Div editing(ui::Div root, const ui::WeakEntity<DocumentView>& v) {
    using View = DocumentView;
    root = on<act::Backspace>(std::move(root), v,
                              [](View& view, const auto&, Call& c) { view.backspace(c.cx); });
    root = on<act::Delete>(std::move(root), v,
                           [](View& view, const auto&, Call& c) { view.delete_forward(c.cx); });
    root = on<act::BackspaceWord>(
        std::move(root), v, [](View& view, const auto&, Call& c) { view.backspace_word(c.cx); });
    root = on<act::DeleteWord>(std::move(root), v,
                               [](View& view, const auto&, Call& c) { view.delete_word(c.cx); });
    root = on<act::DeleteToLineStart>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.delete_to_line_start(c.cx);
    });
    root = on<act::DeleteToLineEnd>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.delete_to_line_end(c.cx);
    });
    root = on<act::ParagraphBreak>(
        std::move(root), v, [](View& view, const auto&, Call& c) { view.paragraph_break(c.cx); });
    root = on<act::LineBreak>(std::move(root), v,
                              [](View& view, const auto&, Call& c) { view.line_break(c.cx); });
    // Names its action type, unlike its neighbours, because it reads the level the action carries.
    root = on<act::SetHeading>(std::move(root), v,
                               [](View& view, const act::SetHeading& action, Call& c) {
                                   set_heading(view, action.level, c);
                               });
    // Raising a heading lowers its number: level 3 becomes 2. LowerHeading goes the other way,
    // from 3 to 4.
    root = on<act::RaiseHeading>(std::move(root), v,
                                 [](View& view, const auto&, Call& c) { relevel(view, -1, c); });
    root = on<act::LowerHeading>(std::move(root), v,
                                 [](View& view, const auto&, Call& c) { relevel(view, 1, c); });
    const auto list = [](ListAction action) {
        return [=](View& view, const auto&, Call& c) { list_edit(view, action, c); };
    };
    root = on<act::BulletedList>(std::move(root), v, list(ListAction::Bulleted));
    root = on<act::NumberedList>(std::move(root), v, list(ListAction::Numbered));
    root = on<act::IndentItem>(std::move(root), v, list(ListAction::Indent));
    root = on<act::OutdentItem>(std::move(root), v, list(ListAction::Outdent));
    const auto mark = [](core::Mark kind) {
        return [=](View& view, const auto&, Call& c) { view.toggle_mark(kind, c.cx); };
    };
    root = on<act::ToggleEmphasis>(std::move(root), v, mark(core::Mark::Emphasis));
    root = on<act::ToggleStrong>(std::move(root), v, mark(core::Mark::Strong));
    root = on<act::ToggleUnderline>(std::move(root), v, mark(core::Mark::Underline));
    root = on<act::ToggleDeleted>(std::move(root), v, mark(core::Mark::Deleted));
    root = on<act::Copy>(std::move(root), v, [](View& view, const auto&, Call& c) {
        (void)view.copy_selection(c.app);
    });
    // The backspace that removes the selection runs only if the copy succeeded. Without that
    // check, a cut with nothing copied would delete text that is not on the clipboard.
    root = on<act::Cut>(std::move(root), v, [](View& view, const auto&, Call& c) {
        if (view.copy_selection(c.app)) view.backspace(c.cx);
    });
    root = on<act::Paste>(std::move(root), v,
                          [](View& view, const auto&, Call& c) { view.paste(c.cx); });
    root = on<act::Undo>(std::move(root), v,
                         [](View& view, const auto&, Call& c) { undo_or_redo(view, false, c); });
    return on<act::Redo>(std::move(root), v,
                         [](View& view, const auto&, Call& c) { undo_or_redo(view, true, c); });
}

// Adds the listeners for choice points, comments and spelling, and for Escape. The window is
// passed on only to those operations that take it.
ui::Div takes_comments_spelling(ui::Div root, const ui::WeakEntity<DocumentView>& v) {
    using View = DocumentView;
    root = on<act::Fork>(std::move(root), v,
                         [](View& view, const auto&, Call& c) { view.fork(c.window, c.cx); });
    root = on<act::Collapse>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.collapse(c.window, c.cx);
    });
    // Next and previous share cycle_take and differ only in the sign of the step.
    root = on<act::CycleNext>(std::move(root), v,
                              [](View& view, const auto&, Call& c) { view.cycle_take(1, c.cx); });
    root = on<act::CyclePrevious>(
        std::move(root), v, [](View& view, const auto&, Call& c) { view.cycle_take(-1, c.cx); });
    root = on<act::NextFork>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.move_to_fork(true, c.window, c.cx);
    });
    root = on<act::PreviousFork>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.move_to_fork(false, c.window, c.cx);
    });
    root = on<act::SelectTake>(std::move(root), v,
                               [](View& view, const auto&, Call& c) { view.select_take(c.cx); });
    root = on<act::DeleteAlternative>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.delete_alternative(c.window, c.cx);
    });
    root = on<act::OpenAlternatives>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.open_alternatives(c.window, c.cx);
    });
    root = on<act::StackTakes>(std::move(root), v,
                               [](View& view, const auto&, Call& c) { view.stack_takes(c.cx); });
    root = on<act::Compare>(std::move(root), v,
                            [](View& view, const auto&, Call& c) { (void)view.compare(c.cx); });
    root = on<act::NextComment>(std::move(root), v,
                                [](View& view, const auto&, Call& c) { view.next_comment(c.cx); });
    root = on<act::PreviousComment>(
        std::move(root), v, [](View& view, const auto&, Call& c) { view.previous_comment(c.cx); });
    root = on<act::LearnSpelling>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.learn_spelling(c.window, c.cx);
    });
    root = on<act::IgnoreSpelling>(std::move(root), v, [](View& view, const auto&, Call& c) {
        view.ignore_spelling(c.window, c.cx);
    });
    // The action carries the column, range, word and replacement of the guess, so the handler
    // needs it and not just the view.
    root = on<act::ReplaceWord>(
        std::move(root), v,
        [](View& view, const act::ReplaceWord& guess, Call& c) { replace_word(view, guess, c); });
    return on<act::Escape>(std::move(root), v,
                           [](View& view, const auto&, Call& c) { view.escape(c.window, c.cx); });
}

}  // namespace

// A page is the whole lines that fit, less one that stays in sight: a height of 600 with lines of
// 24 holds 25 and moves by 24. The result is never below 1, so a view only one or two lines high
// still moves.
int64_t page_step(float visible_height, float line_height) {
    const float quotient = std::floor(visible_height / line_height);
    int64_t lines = 0;
    // Converting a float too large for int64_t is undefined, so it is capped first. As a float the
    // limit rounds up to 2^63, which itself doesn't fit, hence >= and not >. A zero line height
    // under a positive height gives infinity and ends here.
    if (quotient >= static_cast<float>(std::numeric_limits<int64_t>::max())) {
        lines = std::numeric_limits<int64_t>::max();
    } else if (quotient > 0) {
        lines = static_cast<int64_t>(quotient);
    }
    return std::max<int64_t>(lines - 1, 1);
}

// The div passes through three helpers, each taking it by value and returning it with more
// listeners, so each result must feed the next call. Every listener gets a weak reference to the
// view, and the groups hold different actions, so their order carries no meaning.
ui::Div DocumentView::listen_for_actions(ui::Div root, ui::Context<DocumentView>& cx) const {
    const ui::WeakEntity<DocumentView> view = cx.weak_entity();
    root = caret_and_selection(std::move(root), view);
    root = editing(std::move(root), view);
    return takes_comments_spelling(std::move(root), view);
}

}  // namespace penloft::canvas::document
