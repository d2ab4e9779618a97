/*
 * Counts the spelling waves of one view at each stage of typing a misspelt word and of switching
 * the check, and prints the counts without judging them. Each change is followed by a settle
 * before the waves are read, because `waves` takes them from the view's geometry and not from the
 * text. The edits go into a fixture made for the step, which is deleted at the end.
 */
#include "penloft/app/tour/steps/the_spelling_mark.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/ranges.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_spelling_mark {
namespace {

using penloft::canvas::document::DocumentView;

constexpr std::string_view kSentence = "The frost came overnight, without ceremony.";
constexpr std::string_view kMisspelt = "teh";

size_t waves(const ui::Entity<DocumentView>& view, ui::App& app) {
    return view.read(app).geometry_cell()->wave_rects.size();
}

}  // namespace

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto opened = co_await files::open_fixture(
        shared::fixture::text_node(std::string(kSentence)), "spell", r);
    if (!opened) co_return;
    const auto& view = opened->view;
    report::line("spell", "{} · {} marks before anything is typed", report::quoted(kSentence),
                 waves(view, r.app.app()));

    const auto& text = *view.read(r.app.app()).shown();
    canvas::caret_to(view, r.app.app(), text.char_of_byte(text.text.size()));
    // The leading space parts the word from the sentence's full stop, and nothing follows it yet,
    // so the caret still touches the word when the waves are counted.
    canvas::type_into_view(view, r.app.app(), fmt::format(" {}", kMisspelt));
    co_await pacing::settle(r.pace, r.window, r.app);
    report::line("spell", "{} typed · {} marks", report::quoted(kMisspelt),
                 waves(view, r.app.app()));

    canvas::type_into_view(view, r.app.app(), " ");
    co_await pacing::settle(r.pace, r.window, r.app);
    // A view without a checker prints 0 guesses, the same as a checker that has none to offer.
    const auto& checker = view.read(r.app.app()).checker();
    const auto guesses = checker ? checker->guesses(kMisspelt) : std::vector<std::string>{};
    report::line("spell", "space · {} marks · {} guesses: {}", waves(view, r.app.app()),
                 guesses.size(), fmt::join(guesses, ", "));

    // Two rounds, because the action flips a setting: the second flip puts back what the first
    // changed, and nothing else here restores it.
    for (int round = 0; round < 2; ++round) {
        if (r.app.is_alive()) {
            (void)r.app.update_window(r.window, [](ui::Window& window, ui::App&) {
                (void)window.dispatch_action(app::ToggleSpellcheck{});
            });
        }
        co_await pacing::settle(r.pace, r.window, r.app);
        const app::shell::Shell& shell = r.shell.read(r.app.app());
        report::line("spell", "checking {} · {} marks · menus installed {}",
                     shell.spell_checking(), waves(view, r.app.app()), shell.menus().size());
    }
    // The error code overload keeps a failed delete from throwing out of the task.
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::the_spelling_mark
