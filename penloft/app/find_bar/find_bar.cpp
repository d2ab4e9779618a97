/*
 * Keeps the find bar's state and turns typing, Enter and button commands into FindBarEvents.
 * Typing and the two matching toggles meet in sync_query, which compares the query with announced_
 * and stays silent when they agree. Text put in by code is recorded in announced_ first, and the
 * caller's choice of setter decides whether an event follows. Steps, replacements and closing are
 * emitted without any such check. Match numbers travel the other way, coming in through
 * set_match_status.
 */
#include "penloft/app/find_bar/find_bar.h"

#include <array>

#include <fmt/format.h>

#include "ui/window/window.h"

namespace penloft::app::find_bar {

namespace {

struct CommandText {
    std::string_view label;
    std::string_view id;
};

// Indexed by the enumerator's value, so the order must follow FindBarCommand from 0 to 7. Two
// entries share the label "Replace" but not the id: index 2 toggles the replacement row, index 5
// replaces a match.
constexpr std::array<CommandText, 8> kCommands{{
    {"Case Sensitive", "find-case-sensitive"},
    {"Whole Word", "find-whole-word"},
    {"Replace", "find-replace-row"},
    {"Previous Match", "find-previous"},
    {"Next Match", "find-next"},
    {"Replace", "find-replace"},
    {"Replace All", "find-replace-all"},
    {"Close", "find-close"},
}};

ui::Entity<ui::InputState> new_input(ui::App& app, std::string placeholder) {
    return app.new_entity<ui::InputState>([&](ui::Context<ui::InputState>&) {
        ui::InputState input;
        input.set_placeholder(std::move(placeholder));
        return input;
    });
}

}  // namespace

std::string_view command_label(FindBarCommand command) {
    // A value outside the table makes at() throw std::out_of_range instead of reading past the
    // end.
    return kCommands.at(static_cast<size_t>(command)).label;
}

std::string_view command_id(FindBarCommand command) {
    return kCommands.at(static_cast<size_t>(command)).id;
}

std::optional<std::string> count_label(size_t needle_length, uint64_t match_count,
                                       std::optional<uint64_t> current_match) {
    if (needle_length == 0) return std::nullopt;
    if (match_count == 0) return "no matches";
    // The index counts from zero, so 2 with 12 matches gives "3 of 12". This comes before the
    // singular case, so a sole match that is current reads "1 of 1", not "1 match".
    if (current_match) return fmt::format("{} of {}", *current_match + 1, match_count);
    if (match_count == 1) return "1 match";
    return fmt::format("{} matches", match_count);
}

FindBar::FindBar(ui::Context<FindBar>& cx)
    : needle_input_(new_input(cx.app(), "Find")),
      replacement_input_(new_input(cx.app(), "Replace With")) {
    needle_changed_ = cx.subscribe<ui::InputChanged>(
        needle_input_, [](FindBar& bar, const ui::Entity<ui::InputState>&, const ui::InputChanged&,
                          ui::Context<FindBar>& bcx) { bar.sync_query(bcx); });
    needle_entered_ = cx.subscribe<ui::InputEntered>(
        needle_input_, [](FindBar&, const ui::Entity<ui::InputState>&,
                          const ui::InputEntered& entered, ui::Context<FindBar>& bcx) {
            // Shift turns Enter into a step back here; in the replacement input below, Enter
            // replaces with or without it.
            if (entered.shift) {
                bcx.emit(FindBarEvent(Previous{}));
            } else {
                bcx.emit(FindBarEvent(Next{}));
            }
        });
    replacement_entered_ = cx.subscribe<ui::InputEntered>(
        replacement_input_,
        [](FindBar& bar, const ui::Entity<ui::InputState>&, const ui::InputEntered&,
           ui::Context<FindBar>& bcx) { bar.emit_replace(bcx); });
}

FindQuery FindBar::query(const ui::App& app) const {
    return FindQuery{.needle = needle_input_.read(app).text(),
                     .match_case = case_sensitive_,
                     .whole_word = whole_word_};
}

void FindBar::sync_query(ui::Context<FindBar>& cx) {
    FindQuery now = query(cx.app());
    if (now == announced_) return;
    // Copied before the query is moved into the event, so a later call with the same query returns
    // above.
    announced_ = now;
    cx.emit(FindBarEvent(QueryChanged{std::move(now)}));
    cx.notify();
}

void FindBar::put_needle_text(std::string_view text, ui::Context<FindBar>& cx) {
    // Remembered first, so that the input's own change event finds nothing new to announce.
    announced_ = FindQuery{
        .needle = ui::one_line(text), .match_case = case_sensitive_, .whole_word = whole_word_};
    // The input gets the raw text while announced_ holds its one-line form. The input's resulting
    // text must equal that form, or its change event would announce a second query.
    needle_input_.update(cx.app(), [&](ui::InputState& input, ui::Context<ui::InputState>& icx) {
        input.set_text(text, icx);
        input.select_all(icx);
    });
}

void FindBar::set_needle(std::string_view text, ui::Context<FindBar>& cx) {
    put_needle_text(text, cx);
    // Emitted without a comparison, so a caller can rely on the event even when the needle was
    // already there.
    cx.emit(FindBarEvent(QueryChanged{announced_}));
    cx.notify();
}

void FindBar::set_needle_quietly(std::string_view text, ui::Context<FindBar>& cx) {
    put_needle_text(text, cx);
    cx.notify();
}

bool FindBar::contains_focus(ui::Window& window, const ui::App& app) const {
    return needle_input_.read(app).focus_handle().is_focused(window.focus()) ||
           replacement_input_.read(app).focus_handle().is_focused(window.focus());
}

void FindBar::run(FindBarCommand command, ui::Window& window, ui::Context<FindBar>& cx) {
    switch (command) {
        case FindBarCommand::CaseSensitive:
            case_sensitive_ = !case_sensitive_;
            // No notify is needed here, as sync_query does it once the flipped toggle makes the
            // query differ from announced_.
            sync_query(cx);
            return;
        case FindBarCommand::WholeWord:
            whole_word_ = !whole_word_;
            sync_query(cx);
            return;
        case FindBarCommand::ReplaceRow:
            replace_row_open_ = !replace_row_open_;
            // The replacement input is not drawn once the row closes, so the keyboard goes to the
            // needle input rather than staying with a hidden one.
            if (!replace_row_open_)
                needle_input_.read(cx.app()).focus_handle().focus(window.focus());
            cx.notify();
            return;
        case FindBarCommand::PreviousMatch:
            cx.emit(FindBarEvent(Previous{}));
            return;
        case FindBarCommand::NextMatch:
            cx.emit(FindBarEvent(Next{}));
            return;
        case FindBarCommand::ReplaceMatch:
            emit_replace(cx);
            return;
        case FindBarCommand::ReplaceAllMatches:
            cx.emit(FindBarEvent(ReplaceAll{replacement_input_.read(cx.app()).text()}));
            return;
        case FindBarCommand::CloseBar:
            cx.emit(FindBarEvent(Close{}));
            return;
    }
}

void FindBar::emit_replace(ui::Context<FindBar>& cx) {
    cx.emit(FindBarEvent(Replace{replacement_input_.read(cx.app()).text()}));
}

void FindBar::set_match_status(uint64_t match_count, std::optional<uint64_t> current_match,
                               ui::Context<FindBar>& cx) {
    // Copying the same status again costs no redraw.
    if (match_count_ == match_count && current_match_ == current_match) return;
    match_count_ = match_count;
    current_match_ = current_match;
    cx.notify();
}

// Unlike the ReplaceRow command, closing the row here leaves the keyboard where it is.
void FindBar::set_replace_row(bool open, ui::Context<FindBar>& cx) {
    if (replace_row_open_ == open) return;
    replace_row_open_ = open;
    cx.notify();
}

}  // namespace penloft::app::find_bar
