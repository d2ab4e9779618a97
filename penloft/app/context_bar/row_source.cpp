/*
 * Reads the document view to decide which row the bar offers, then has that row fitted to the
 * pane. row_state looks for an open stack, then a comparison, then a fork at the caret, then a
 * plain selection. The first one present settles the answer, even if its take cannot be found and
 * the result is none.
 */
#include "penloft/app/context_bar/row_source.h"

#include <string>

#include "penloft/canvas/document/document_view.h"
#include "ui/kit/theme.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::app::context_bar {

namespace {

std::optional<RowState> at_take(const canvas::document::DocumentView& view,
                                const core::Ulid& alternative, const core::Ulid& take,
                                RowMode mode, bool flag) {
    const auto position = view.take_position(alternative, take);
    if (!position) return std::nullopt;
    return RowState{.mode = mode, .flag = flag, .position = position->first,
                    .count = position->second};
}

// A selection whose anchor and head coincide is just a caret and does not count.
bool ranged(const core::Session& session) {
    const auto& selection = session.selection();
    return selection && selection->anchor != selection->head;
}

}  // namespace

std::optional<RowState> row_state(const canvas::document::DocumentView& view) {
    const core::Session& session = view.session();
    if (const auto& stack = view.stack()) {
        const auto take = session.take_in_use(stack->alternative);
        if (!take) return std::nullopt;
        const bool in_stack = view.column().kind == canvas::ColumnKind::Stack;
        return at_take(view, stack->alternative, *take, RowMode::Stack, in_stack);
    }
    if (const auto& second = view.second()) {
        // The flag has no effect here, as items_of enables Select in every comparison.
        return at_take(view, second->alt, second->take, RowMode::Compare, false);
    }
    if (const auto at = session.alt_at_caret()) {
        const auto take = session.take_in_use(at->alt);
        if (!take) return std::nullopt;
        // A selection that cannot become a take (it crosses a fork's edge) disables Add Take.
        const bool blocked = ranged(session) && !view.has_word_at_caret();
        return at_take(view, at->alt, *take, RowMode::Fork, !blocked);
    }
    // Position and count stay 0, which does no harm because a selection's row has no count item.
    if (ranged(session))
        return RowState{.mode = RowMode::Selection, .flag = view.has_word_at_caret()};
    return std::nullopt;
}

std::optional<Row> build_row(const canvas::document::DocumentView& view,
                             std::optional<float> pane_width, const TextWidth& width) {
    const auto state = row_state(view);
    if (!state) return std::nullopt;
    std::optional<float> available;
    // A 600 px pane leaves 568. Below 32 px the room is 0, which no row fits, as an estimate
    // starts at 8.
    if (pane_width) available = std::max(*pane_width - 32, 0.0f);
    return fitted_row(*state, width, available);
}

TextWidth text_width(ui::Window& window, ui::App& app) {
    const float size = 0.875f * window.rem_size();
    ui::Font font = ui::font(ui::theme(app).font_family);
    // The window is held by reference, so the function must not outlive it. Size and font are
    // fixed when it is made, so a change of rem size or theme needs a new one.
    return [&window, size, font](std::string_view text) {
        if (text.empty()) return 0.0f;
        const ui::TextRun run{.len = text.size(), .font = font, .color = {}, .background = {},
                              .underline = {}, .strikethrough = {}};
        const auto line = window.text_system().shape_line(text, size, {&run, 1});
        return line ? line->width() : 0.0f;
    };
}

}  // namespace penloft::app::context_bar
