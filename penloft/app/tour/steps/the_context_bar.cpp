/*
 * Walks one caret through a fork, prose, a selected word and a sweep across the fork's edge, and
 * prints the bar row and key hint the shell holds at each stop. Changes go through in_view or a
 * key press, then a settle, then print_bar, which does not wait itself. Two offsets tie the stops
 * together: the fork's, taken while the caret still stands there, and that of the first prose
 * found by search. Pairs of key presses and of settings writes put back what they changed before
 * the next stop is read.
 */
#include "penloft/app/tour/steps/the_context_bar.h"

#include <chrono>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "penloft/app/settings/store.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_context_bar {
namespace {

using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;

// Picks the text by the item's type at compile time. The last branch takes whatever alternative is
// not named above it, so a new kind of item would print as the closing cross until it gets a
// branch of its own.
std::string item_text(const context_bar::ContextBarItem& item) {
    return std::visit(
        [](const auto& it) -> std::string {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, context_bar::item::Button>) {
                const std::string_view label = context_bar::text(it.button.kind);
                return it.enabled ? std::string(label) : fmt::format("[{}]", label);
            } else if constexpr (std::is_same_v<T, context_bar::item::Count>) {
                return context_bar::count_text(it);
            } else if constexpr (std::is_same_v<T, context_bar::item::Separator>) {
                return "|";
            } else if constexpr (std::is_same_v<T, context_bar::item::More>) {
                std::string labels;
                for (const auto& button : it.buttons) {
                    if (!labels.empty()) labels += ", ";
                    labels += context_bar::text(button.kind);
                }
                return fmt::format("\u22ef({})", labels);
            } else {
                return "\u00d7";
            }
        },
        item);
}

// A job on the Shell's document view inside the window; false when the window has gone.
template <class F>
bool in_view(const Run& r, F f) {
    // The job runs inside this call and not later, which is why callers may capture locals by
    // reference and read them on the next line, as run does with its prose offset.
    if (!r.app.is_alive()) return false;
    return r.app
        .update_window(r.window,
                       [&](ui::Window& window, ui::App& cx) {
                           r.shell.read(cx).document_view().update(
                               cx, [&](View& view, ViewContext& vcx) { f(view, window, vcx); });
                       })
        .has_value();
}

// The caret to a char offset with no selection, and the keyboard to the view.
void caret_here(View& view, ui::Window& window, ViewContext& cx, uint64_t offset) {
    // The second move is made only when set_caret answers true; the focus is taken in either case.
    if (view.set_caret(offset, true)) view.move_caret_to(offset, true, false, false, cx);
    view.focus_handle().focus(window.focus());
}

ui::Task<void> settle(const Run& r) {
    return pacing::settle(r.pace, r.window, r.app);
}

// An empty label presses and settles without printing, for the second press that undoes a toggle.
// Both views must outlive the awaits; the callers pass string literals.
ui::Task<void> press_then_bar(const Run& r, std::string_view chord, std::string_view label) {
    input::press(r.window, r.app, chord);
    co_await settle(r);
    if (!label.empty()) print_bar(r.shell, r.window, label, r.app);
}

}  // namespace

std::string bar_text(const std::optional<context_bar::Row>& row) {
    if (!row) return "no bar";
    std::string items;
    for (const auto& item : row->first) {
        if (!items.empty()) items += ' ';
        items += item_text(item);
    }
    // The width is rounded to a whole pixel, so 213.6 prints as 214px.
    return fmt::format("{} ({:.0f}px)", items, row->second);
}

void print_bar(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
               std::string_view label, const ui::AsyncApp& app) {
    // The outer option is empty when the window gave no answer, the inner ones when it has no row
    // or no hint. Both cases print alike. Row and hint are read in one update, so they belong to
    // the same moment.
    std::optional<std::pair<std::optional<context_bar::Row>, std::optional<std::string>>> read;
    if (app.is_alive()) {
        auto answer = app.update_window(window, [&](ui::Window& w, ui::App& cx) {
            const app::shell::Shell& s = shell.read(cx);
            return std::pair{s.kept_context_bar_row(), s.status_hint(w, cx)};
        });
        if (answer) read = std::move(*answer);
    }
    report::line("bar", "{:<7} {} · hint {}", label, bar_text(read ? read->first : std::nullopt),
                 report::quoted_option(read ? read->second : std::nullopt));
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    print_bar(r.shell, r.window, "fork", r.app);
    co_await pacing::shot("the Context Bar in a fork", r.shots, r.app);
    co_await press_then_bar(r, "ctrl-alt-right", "next");
    co_await press_then_bar(r, "ctrl-alt-left", "back");
    co_await press_then_bar(r, "secondary-\\", "stack");
    co_await press_then_bar(r, "secondary-\\", "");
    co_await press_then_bar(r, "secondary-|", "letter");
    co_await press_then_bar(r, "secondary-|", "");

    // Asks the shell for its document view at every use instead of keeping one across the awaits.
    const auto view = [&] { return r.shell.read(r.app.app()).document_view(); };
    // Must be read before the search below moves the caret; the later returns to the fork and the
    // sweep both aim at it.
    const uint64_t fork = view().read(r.app.app()).document_offset();
    uint64_t prose = 0;
    in_view(r, [&](View& shown, ui::Window& window, ViewContext& cx) {
        const auto& text = *shown.shown();
        const uint64_t chars = text.char_of_byte(text.text.size());
        // Whether a place lies in a fork is asked of the caret, so the caret itself is moved one
        // character at a time until alt_at_caret finds nothing. If offsets 0 to 11 lie in a fork,
        // the search stops with prose at 12 and leaves the caret there. With no such place prose
        // stays 0.
        for (uint64_t at = 0; at < chars; ++at) {
            caret_here(shown, window, cx, at);
            if (!shown.session().alt_at_caret()) {
                prose = at;
                break;
            }
        }
    });
    report::line("bar", "the caret to char {}, in prose", prose);
    co_await settle(r);
    print_bar(r.shell, r.window, "prose", r.app);
    // Nothing is pressed between the two prints, so a difference between them comes from the
    // passing of time alone.
    co_await pacing::settle(std::chrono::milliseconds(300), r.window, r.app);
    print_bar(r.shell, r.window, "later", r.app);

    in_view(r, [](View& shown, ui::Window&, ViewContext& cx) { shown.select_word(cx); });
    co_await settle(r);
    const std::string selected = view().read(r.app.app()).session().selected_text();
    report::line("bar", "selected {}", report::quoted(selected));
    print_bar(r.shell, r.window, "select", r.app);

    in_view(r, [&](View& shown, ui::Window& window, ViewContext& cx) {
        caret_here(shown, window, cx, fork);
    });
    co_await settle(r);
    print_bar(r.shell, r.window, "fork", r.app);

    in_view(r, [&](View& shown, ui::Window&, ViewContext& cx) {
        // Starts in prose and ends in the fork, so the selection crosses the fork's edge.
        if (shown.set_caret(prose, true)) shown.move_caret_to(fork, true, true, true, cx);
    });
    co_await settle(r);
    const View& swept = view().read(r.app.app());
    const auto& selection = swept.session().selection();
    // A selection whose ends meet is none: the session is not asked.
    const bool refused = selection && selection->anchor != selection->head &&
                         !swept.session().word_at_caret().has_value();
    // With prose at 0 and the fork at 40 this prints "swept 0..40, refused true" when the session
    // finds no word for that selection.
    report::line("bar", "swept {}..{}, refused {}", prose, fork, refused);
    print_bar(r.shell, r.window, "across", r.app);

    in_view(r, [&](View& shown, ui::Window& window, ViewContext& cx) {
        // Back in the fork first: the bar is then missing or present because of the setting, not
        // because of where the caret stands.
        caret_here(shown, window, cx, fork);
    });
    co_await settle(r);
    settings::set_show_context_bar(r.app.app(), false);
    co_await settle(r);
    print_bar(r.shell, r.window, "closed", r.app);
    // Switching on comes last, so the step ends with the bar enabled.
    settings::set_show_context_bar(r.app.app(), true);
    co_await settle(r);
    print_bar(r.shell, r.window, "on", r.app);
}

}  // namespace penloft::app::tour::the_context_bar
