// FindBar: the find and replace bar of a document window: the needle and replacement inputs and
// three toggles (case, whole word, the replace row). It finds nothing itself: it announces its
// query and asks for steps, replacements, undo and closing through FindBarEvents, which the
// window carries out on its document view; the window copies the view's match count and current
// match back for the count label. One per window, living as long as it. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/canvas/document/view_records.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/kit/input_state.h"

namespace ui {
class Window;
}

namespace penloft::app::find_bar {

// What to find: the needle input's text and the two matching toggles.
using FindQuery = canvas::document::FindQuery;

// The bar's events; the variant's index is the event's number.
struct QueryChanged {
    FindQuery query;
};
struct Next {};
struct Previous {};
struct Replace {
    std::string text;
};
struct ReplaceAll {
    std::string text;
};
struct Undo {};
struct Redo {};
struct Close {};
using FindBarEvent =
    std::variant<QueryChanged, Next, Previous, Replace, ReplaceAll, Undo, Redo, Close>;

// What the bar's buttons and toggles run through FindBar::run.
enum class FindBarCommand : uint8_t {
    CaseSensitive = 0,
    WholeWord = 1,
    ReplaceRow = 2,
    PreviousMatch = 3,
    NextMatch = 4,
    ReplaceMatch = 5,
    ReplaceAllMatches = 6,
    CloseBar = 7,
};
// The button's tooltip ("Case Sensitive") and its element id ("find-case-sensitive").
std::string_view command_label(FindBarCommand command);
std::string_view command_id(FindBarCommand command);

// The count label for a needle of `needle_length` bytes: none for an empty needle, else
// "no matches", "3 of 12", "1 match" or "12 matches".
std::optional<std::string> count_label(size_t needle_length, uint64_t match_count,
                                       std::optional<uint64_t> current_match);

class FindBar : public ui::EventEmitter<FindBarEvent> {
public:
    // Makes the two inputs ("Find", "Replace With") and listens to them; toggles off, the replace
    // row hidden, nothing announced.
    explicit FindBar(ui::Context<FindBar>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<FindBar>& cx);

    // The needle input's current text with the two toggles.
    FindQuery query(const ui::App& app) const;
    // Announces the query when it differs from the one last announced.
    void sync_query(ui::Context<FindBar>& cx);
    // Puts `text` into the needle input, all of it selected, and announces it, even unchanged.
    void set_needle(std::string_view text, ui::Context<FindBar>& cx);
    // As set_needle, but only remembered as announced: the window hands the query over itself.
    void set_needle_quietly(std::string_view text, ui::Context<FindBar>& cx);
    // Whether the window's keyboard is in one of the two inputs.
    bool contains_focus(ui::Window& window, const ui::App& app) const;
    void run(FindBarCommand command, ui::Window& window, ui::Context<FindBar>& cx);
    // Asks for the current match to be replaced by the replacement input's text.
    void emit_replace(ui::Context<FindBar>& cx);
    // What the window read of its document view's matches.
    void set_match_status(uint64_t match_count, std::optional<uint64_t> current_match,
                          ui::Context<FindBar>& cx);
    void set_replace_row(bool open, ui::Context<FindBar>& cx);

    // Tracked by the bar's frame: the bar holds the keyboard while it, or an input in it, does.
    const ui::FocusHandle& focus_handle() const { return focus_; }
    const ui::Entity<ui::InputState>& needle_input() const { return needle_input_; }
    const ui::Entity<ui::InputState>& replacement_input() const { return replacement_input_; }
    bool case_sensitive() const { return case_sensitive_; }
    bool whole_word() const { return whole_word_; }
    bool replace_row_open() const { return replace_row_open_; }
    uint64_t match_count() const { return match_count_; }
    std::optional<uint64_t> current_match() const { return current_match_; }
    const FindQuery& announced() const { return announced_; }

private:
    void put_needle_text(std::string_view text, ui::Context<FindBar>& cx);

    ui::Entity<ui::InputState> needle_input_;
    ui::Entity<ui::InputState> replacement_input_;
    ui::Subscription needle_changed_;
    ui::Subscription needle_entered_;
    ui::Subscription replacement_entered_;
    FindQuery announced_;
    std::optional<uint64_t> current_match_;
    uint64_t match_count_ = 0;
    bool case_sensitive_ = false;
    bool whole_word_ = false;
    bool replace_row_open_ = false;
    ui::FocusHandle focus_ = ui::FocusHandle::create();
};

}  // namespace penloft::app::find_bar
