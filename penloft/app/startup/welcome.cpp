/*
 * Builds the welcome sheet as a ui::Dialog and opens it on a window's next frame. The rows come
 * from one static table, and their key hints are looked up in the application's keymap whenever
 * the sheet is rendered, so a changed binding needs no change here. The probe walks the same table
 * with the same lookup, so it prints the hints the sheet would show. The usage-data choice and the
 * closing of the sheet are stored through the settings module; nothing is kept here.
 */
#include "penloft/app/startup/welcome.h"

#include <cstdio>

#include "penloft/app/settings/store.h"
#include "ui/core/app.h"
#include "ui/element/text.h"
#include "ui/input/key_context.h"
#include "ui/input/keymap.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/kbd.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::startup::welcome {
namespace {

// The index keeps the element ids of the rows apart: the third row is "welcome-keys-2". A row with
// two actions, such as next and previous, shows the keys of both side by side after its title.
ui::Div key_row(const TourKey& row, size_t index, const ui::Keymap& keymap, ui::App& app) {
    ui::Div first = ui::div().flex_row().items_center().gap(ui::rems(1)).text_size(ui::rems(0.875f));
    // This relies on child adding to the element in place: `first` is used again after the move.
    std::move(first).child(ui::text(std::string(row.title)));
    ui::Div keys = ui::div().flex_row().items_center().gap(ui::rems(0.5f));
    for (auto& hint : bindings_for(row.actions, keymap)) std::move(keys).child(ui::Kbd(std::move(hint)));
    std::move(first).child(std::move(keys));
    return ui::div()
        .id(ui::ElementId("welcome-keys-" + std::to_string(index)))
        .accessible(ui::AccessRole::group, std::string(row.title))
        .flex_col()
        .padding(ui::padding_xy(4, 0))
        .child(std::move(first))
        .child(ui::div()
                   .text_size(ui::rems(0.75f))
                   .text_color(ui::theme(app).colors.muted_foreground)
                   .child(ui::text(std::string(row.detail))));
}

}  // namespace

const std::array<TourKey, 6>& tour_keys() {
    // Built on the first call and kept until the program ends, so the returned reference and the
    // views of string literals stay valid. The action names are compared as text in bindings_for,
    // so a name that matches no binding leaves its row without keys.
    static const std::array<TourKey, 6> keys{{
        {"Add a take", {"penloft::Fork"}, "Select some words, or put the cursor in a take."},
        {"Next / previous take",
         {"penloft::CycleNext", "penloft::CyclePrevious"},
         "Cursor in a take. Changes which one shows."},
        {"Next / previous set of takes",
         {"penloft::NextFork", "penloft::PreviousFork"},
         "From anywhere. Moves the cursor to it."},
        {"Stack takes", {"penloft::StackTakes"}, "Cursor in a take. Lists every take beside the page."},
        {"Compare side by side",
         {"penloft::Compare"},
         "Cursor in a take. Shows the page with another take in it."},
        {"Settle a take",
         {"penloft::Collapse"},
         "Cursor in a take. Keeps the one showing and deletes the rest."},
    }};
    return keys;
}

std::vector<std::string> bindings_for(const std::vector<std::string_view>& actions,
                                      const ui::Keymap& keymap) {
    const ui::KeyContext penloft("Penloft");
    // The path holds this one context only, so a binding counts only if its context matches there,
    // wherever the keyboard focus happens to be.
    const std::span<const ui::KeyContext> path(&penloft, 1);
    std::vector<std::string> hints;
    for (const auto name : actions) {
        const auto& bindings = keymap.bindings();
        // The last binding made for an action is the one in force.
        for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
            if (binding->action().name() != name || !binding->context_depth(path)) continue;
            std::string hint;
            // A binding of several keystrokes stays one hint, its parts joined by spaces: two
            // strokes shown as "A" and "B" give "A B".
            for (const auto& keystroke : binding->keystrokes()) {
                if (!hint.empty()) hint += ' ';
                hint += keystroke.unshifted().display();
            }
            hints.push_back(std::move(hint));
            // One hint per action at most; earlier bindings for the same action are not listed.
            break;
        }
    }
    return hints;
}

ui::Dialog render(ui::Dialog dialog, ui::Window&, ui::App& app) {
    ui::Div rows = ui::div().flex_col();
    const auto& keys = tour_keys();
    for (size_t i = 0; i < keys.size(); ++i) std::move(rows).child(key_row(keys[i], i, app.keymap(), app));
    // An unset key shows as ticked, in line with the counting code, which also reads a missing
    // value as on.
    const bool telemetry = settings::current(app).telemetry.value_or(true);
    // The confirm handler stores nothing. Turning the sheet off for later starts hangs on
    // on_close, so that leaving without the button has the same effect.
    return std::move(dialog)
        .title("Welcome to Penloft")
        .width(ui::px(480))
        .close_button(true)
        .child(ui::text("Penloft helps you write and rewrite without losing a take."))
        .child(std::move(rows))
        .child(ui::Checkbox("welcome-telemetry")
                   .label("Help improve Kilnhouse Penloft by sending anonymous usage data")
                   .checked(telemetry)
                   .on_click([](bool checked, ui::Window&, ui::App& cx) { settings::set_telemetry(cx, checked); }))
        // The sheet's confirm, so that Enter starts writing wherever the keyboard is in it.
        .confirm("Start writing", [](ui::Window&, ui::App&) { return true; })
        // A writer who types at once must never tick or untick the usage-data choice.
        .opens_on_confirm(true)
        .footer_ids("dialog-cancel", "start-writing")
        .on_close([](ui::Window&, ui::App& cx) { settings::set_show_welcome(cx, false); });
}

void open_on_next_frame(ui::WindowId window, ui::App& app) {
    (void)app.update_window(window, [window](ui::Window& open, ui::App& cx) {
        // The callback runs later, when the window may have closed, so it keeps the id and looks
        // the window up again instead of holding the reference `open`. It does hold the
        // application by reference, which must therefore outlive it.
        open.platform_window().on_next_frame([window, &cx] {
            (void)cx.update_window(window, [](ui::Window& shown, ui::App& inner) {
                ui::open_dialog(shown, inner, render);
            });
        });
    });
}

void probe(ui::Window& window, ui::App& app) {
    std::fprintf(stdout, "drive: welcome  open %s\n", ui::has_open_dialog(window, app) ? "true" : "false");
    for (const auto& row : tour_keys()) {
        // A row whose actions have no binding still prints its title and colon, so the number of
        // lines does not depend on the keymap.
        std::string line = "drive: welcome  " + std::string(row.title) + ": ";
        bool first = true;
        for (const auto& hint : bindings_for(row.actions, app.keymap())) {
            if (!first) line += ' ';
            first = false;
            line += hint;
        }
        std::fprintf(stdout, "%s\n", line.c_str());
    }
    // Output to a pipe is usually buffered; the flush lets a reader have the whole report at once.
    std::fflush(stdout);
}

}  // namespace penloft::app::startup::welcome
