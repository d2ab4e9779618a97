/*
 * Draws one frame of the shell: title bar, a strip while a dialog is open, the body, and the
 * status bar, stacked in that order. Rendering also changes state. It works out the context bar
 * row first and passes the resulting bottom inset to the document view, because the body built
 * afterwards depends on it. The word count comes from the past version being read when there is
 * one, otherwise from the live view and its selection.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include "penloft/app/sharing/exchange.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/app/shell/body_layout.h"
#include "penloft/app/shell/dialog_strip.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/shell/status_bar/settings_notice.h"
#include "penloft/app/shell/status_bar/status_bar.h"
#include "penloft/app/shell/status_bar/update_notice.h"
#include "penloft/app/shell/title_bar.h"
#include "penloft/canvas/reading/reading.h"
#include "ui/element/div.h"
#include "ui/kit/dialog.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// Empty both for no selection and for a bare caret, where anchor and head are equal. A selection
// dragged backwards is put in order: anchor 9 and head 4 give {4, 9}.
std::optional<status_bar::CountedSelection> counted_selection(
    const canvas::document::DocumentView& view) {
    const auto& selection = view.session().selection();
    if (!selection || selection->anchor == selection->head) return std::nullopt;
    return status_bar::CountedSelection{std::min(selection->anchor, selection->head),
                                        std::max(selection->anchor, selection->head)};
}

// Tab and Shift+Tab outside a list, which the document view leaves, end here: further out they
// would move the keyboard to the title bar's controls, and what is typed next would be lost.
ui::Div keep_tab_in_document(ui::Div root) {
    return std::move(root)
        .on_action<canvas::actions::IndentItem>(
            [](const canvas::actions::IndentItem&, ui::Window&, ui::App&) {})
        .on_action<canvas::actions::OutdentItem>(
            [](const canvas::actions::OutdentItem&, ui::Window&, ui::App&) {});
}

}  // namespace

std::optional<std::string> Shell::word_count_label(ui::App& app) {
    // A past version shown counts its own words, never a selection of the live text.
    if (reading_) return word_count_.label(reading_->shown, std::nullopt);
    const canvas::document::DocumentView& view = view_->read(app);
    return word_count_.label(view.shown(), counted_selection(view));
}

ui::AnyElement Shell::render(ui::Window& window, ui::Context<Shell>& cx) {
    // The exchange clears the flag as it reads it, so one request leads to one recovery save and
    // not one for every later frame. The save is deferred, which keeps it out of the drawing of
    // this frame.
    if (std::exchange(keep_after_frame_, false)) {
        cx.defer([](Shell& shell, ui::Context<Shell>& scx) { (void)shell.keep_for_recovery(scx); });
    }
    const ui::Theme& theme = ui::theme(cx.app());
    // The row decides the room the document keeps free below its text, on the same frame.
    context_bar_row_ = context_bar_row(window, cx.app());
    const float inset = context_bar_row_ ? kContextBarInset : 0;
    // The view is updated just when the inset differs, so frames in which the row neither appears
    // nor goes leave it untouched.
    if (view_->read(cx.app()).bottom_inset() != inset) {
        view_->update(cx.app(), [&](canvas::document::DocumentView& shown, auto&) {
            shown.set_bottom_inset(inset);
        });
    }
    // Read again after the possible update above, so what follows uses the view as it now stands.
    const canvas::document::DocumentView& view = view_->read(cx.app());
    const float line_height = view.style().line_height;
    const ui::Size area = window.viewport_size();

    // A zero basis and a zero minimum height let the body shrink below the height of its content.
    // Without them a long body could push the status bar out of the window.
    auto body = ui::div()
                    .flex_col()
                    .flex_grow()
                    .flex_shrink(1)
                    .flex_basis(ui::Fraction{0})
                    .min_h(ui::Pixels{0})
                    .child(body_with_history(*this, line_height, area, window, cx));
    // A notice takes precedence over the hint: while one is set the hint is left empty. The other
    // fields are filled in either way.
    auto status = status_bar::render(
        {.settings_notice = status_bar::settings_notice_element(settings::problem(cx.app()), theme),
         .message = notice_,
         .message_is_good = notice_is_good_,
         .hint = notice_ ? std::nullopt : status_hint(window, cx.app()),
         .share_status = exchange_->read(cx.app()).status_text(cx.app()),
         .update_notice = status_bar::update_notice_element(updates::update_notice(cx.app())),
         .word_count = word_count_label(cx.app())},
        theme);
    auto root = keep_tab_in_document(listen_for_find_and_comments(ui::div(), cx))
                    .size_full()
                    .flex_col()
                    .bg(theme.colors.background)
                    .text_color(theme.colors.foreground)
                    .child(title_bar::render(*this, window, cx));
    if (ui::has_open_dialog(window, cx.app())) {
        std::move(root).child(dialog_strip(dialog_strip_pressed_));
    }
    return ui::AnyElement(std::move(root)
                              .child(ui::AnyElement(std::move(body)))
                              .child(std::move(status)));
}

}  // namespace penloft::app::shell
