/*
 * Chooses the line of command hints that suits whichever part of the window holds the keyboard.
 * status_hint asks for the holder, picks a list of commands with captions and passes it to
 * key_hints::join along with that part's focus. The outline, history and find bar have fixed
 * lists, while the document's list depends on the state of its view. The lists name commands
 * rather than their keys, apart from one plain caption. Nothing is stored here, so each call
 * reflects the state at that moment.
 */
#include <vector>

#include "penloft/app/actions/actions.h"
#include "penloft/app/key_hints/key_hints.h"
#include "penloft/app/shell/shell.h"
#include "penloft/canvas/actions/actions.h"
#include "ui/kit/actions.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

using key_hints::HintItem;
namespace view_actions = canvas::actions;

// The order of the items is the order in which join receives them; the same holds for the other
// lists.
std::vector<HintItem> outline_hints() {
    return {HintItem::command(SelectUp{}, "Up"), HintItem::command(SelectDown{}, "Down"),
            HintItem::command(SelectLeft{}, "Close"), HintItem::command(SelectRight{}, "Open"),
            HintItem::command(FocusPenloft{}, "Penloft")};
}

std::vector<HintItem> history_hints() {
    // Steps, checkpoints and tracks come as pairs, backward or upward first. Panning has no
    // command in this list, so its key is written out in the caption.
    return {HintItem::command(MarkerBack{}, "Previous Step"),
            HintItem::command(MarkerOn{}, "Next Step"),
            HintItem::command(MarkerCheckpointBack{}, "Previous Checkpoint"),
            HintItem::command(MarkerCheckpointOn{}, "Next Checkpoint"),
            HintItem::command(MarkerUp{}, "Track Above"),
            HintItem::command(MarkerDown{}, "Track Below"),
            HintItem::caption_only("hold Space to pan"),
            HintItem::command(FocusPenloft{}, "Penloft")};
}

std::vector<HintItem> find_bar_hints() {
    return {HintItem::command(FindNext{}, "Find Next"),
            HintItem::command(FindPrevious{}, "Find Previous"),
            HintItem::command(FindAndReplace{}, "Find and Replace\u2026"),
            HintItem::command(ui::Cancel{}, "Close")};
}

// The stack's and the comparison's Close name the toggle that opened them.
std::vector<HintItem> document_hints(const canvas::document::DocumentView& view) {
    // The first state that applies wins, so the order of these tests is the rule. With the stack
    // open and text selected, only Select and Close are returned; the selection's own hints have
    // to wait until the stack, the comparison and a caret on an alternative are all out of the
    // way.
    if (view.stack()) {
        return {HintItem::command(view_actions::SelectTake{}, "Select"),
                HintItem::command(view_actions::StackTakes{}, "Close")};
    }
    if (view.second()) {
        return {HintItem::command(view_actions::SelectTake{}, "Select"),
                HintItem::command(view_actions::CyclePrevious{}, "Previous Take"),
                HintItem::command(view_actions::CycleNext{}, "Next Take"),
                HintItem::command(view_actions::Compare{}, "Close")};
    }
    // Here StackTakes and Compare are captioned as ways in. Once one of them has opened its view,
    // the branches above offer the same command as Close.
    if (view.session().alt_at_caret()) {
        return {HintItem::command(view_actions::CyclePrevious{}, "Previous Take"),
                HintItem::command(view_actions::CycleNext{}, "Next Take"),
                HintItem::command(view_actions::StackTakes{}, "Stack Takes"),
                HintItem::command(view_actions::Compare{}, "Compare"),
                HintItem::command(view_actions::Collapse{}, "Settle Take")};
    }
    if (view.has_selection()) {
        return {HintItem::command(view_actions::Fork{}, "Add Take"),
                HintItem::command(view_actions::AddComment{}, "Add Comment")};
    }
    // Comes last, so a comment at the caret is hinted at only when there is no selection and none
    // of the earlier states holds.
    if (view.comment_at_caret()) {
        return {HintItem::command(view_actions::NextComment{}, "Next Comment"),
                HintItem::command(view_actions::PreviousComment{}, "Previous Comment"),
                HintItem::command(FocusComments{}, "Comments")};
    }
    // In plain text there is nothing to suggest. The caller still passes this empty list to join,
    // so this case does not take the early return that reading does.
    return {};
}

}  // namespace

std::optional<std::string> Shell::status_hint(ui::Window& window, ui::App& app) const {
    // The list and the focus in a branch belong to the same holder. A new holder needs both, or it
    // ends in the default and shows no hint.
    switch (keyboard_holder(window, app)) {
    case KeyboardHolder::Outline:
        return key_hints::join(outline_hints(), panes_.outline.focus, window, app);
    case KeyboardHolder::History:
        return key_hints::join(history_hints(), panes_.history.focus, window, app);
    case KeyboardHolder::FindBar:
        return key_hints::join(find_bar_hints(), panes_.find_bar.focus, window, app);
    case KeyboardHolder::Document: {
        // The Context Bar offers the document's commands while it has a row.
        if (reading_ || context_bar_row(window, app)) return std::nullopt;
        // The view is read only after the early return, so neither reading nor a filled Context
        // Bar gets as far as building a list.
        const canvas::document::DocumentView& view = view_->read(app);
        return key_hints::join(document_hints(view), view.focus_handle(), window, app);
    }
    default:
        return std::nullopt;
    }
}

}  // namespace penloft::app::shell
