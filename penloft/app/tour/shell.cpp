/*
 * Reports the state of a document window to the scripted run: its title and text, its colours and
 * which part holds the keyboard. It also sends a wheel scroll to the canvas. Functions given a
 * ui::App read the shell directly, while those given the async handle first check that the
 * application is alive and then go through the window. The keyboard holder travels as an index
 * into the table in owner_name, whose last entry also stands for a window that could not be asked.
 */
#include "penloft/app/tour/shell.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/element/frame_geometry.h"
#include "ui/core/app.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::tour::shell {
namespace {

// The last index of the table in owner_name. The table's order has to match the values that the
// shell's keyboard_holder returns, as they are cast to int unchanged.
constexpr int kNothing = 6;

std::string first_chars(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        // Only bytes that begin a character are counted, and the cut falls at the beginning of the
        // one after the last wanted. For "héllo" and 2 it stops at byte 3 and gives "hé", never
        // half a character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return std::string(text.substr(0, at));
}

// "#rrggbb" by the usual conversion from hue, saturation and lightness; alpha is left out.
std::string hex(ui::Hsla colour) {
    // Here c is the spread between the strongest and weakest channel, x the middle channel and m
    // the amount added to all three. Hue 0.25 with saturation 1 and lightness 0.5 gives c 1, x 0.5
    // and m 0; sector 1 makes that 0.5, 1, 0, or "#80ff00".
    const float c = (1 - std::fabs(2 * colour.l - 1)) * colour.s;
    const float x = c * (1 - std::fabs(std::fmod(6 * colour.h, 2.0f) - 1));
    const float m = colour.l - c / 2;
    std::array<float, 3> rgb{};
    switch (static_cast<int>(6 * colour.h)) {
        case 0:
        // A hue of exactly 1 lands in sector 6, which is the same red as hue 0.
        case 6:
            rgb = {c, x, 0};
            break;
        case 1:
            rgb = {x, c, 0};
            break;
        case 2:
            rgb = {0, c, x};
            break;
        case 3:
            rgb = {0, x, c};
            break;
        case 4:
            rgb = {x, 0, c};
            break;
        default:
            rgb = {c, 0, x};
            break;
    }
    std::string out = "#";
    for (const float channel : rgb) {
        // Rounding in the sums above can leave a channel slightly outside 0 to 1.
        const float clamped = std::clamp(channel + m, 0.0f, 1.0f);
        out +=
            fmt::format("{:02x}", std::clamp(static_cast<int>(std::lround(clamped * 255)), 0, 255));
    }
    return out;
}

// Returns a reference into the view entity. The callers here finish with it, or copy what they
// need, before they update the window.
const penloft::canvas::document::DocumentView& view_of(const ui::Entity<app::shell::Shell>& shell,
                                                       ui::App& app) {
    return shell.read(app).document_view().read(app);
}

}  // namespace

std::string_view owner_name(int index) {
    static constexpr std::array<std::string_view, 7> names{
        "the penloft", "the outline",  "history", "the comments",
        "Export All",  "the find bar", "nothing"};
    // The index is clamped before the lookup, so a negative one reads as the first name and one
    // above 6 as "nothing".
    return names[static_cast<size_t>(std::clamp(index, 0, kNothing))];
}

bool keyboard_holder_is_view(ui::WindowId window, const ui::AsyncApp& app) {
    if (!app.is_alive()) return false;
    const auto asked = app.update_window(window, [](ui::Window& open, ui::App& cx) {
        // The shell is looked up by window id inside the update. A window that is not registered
        // there gives false, as does one that can no longer be updated.
        const auto entry = app::shell::DocumentWindows::find(cx, open.id());
        return entry && entry->shell.read(cx).document_view().read(cx).focus_handle().is_focused(
                            open.focus());
    });
    return asked.value_or(false);
}

void wheel_over_view(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
                     const ui::AsyncApp& app) {
    if (!app.is_alive()) return;
    // The view must have laid itself out before this call, which until_laid_out waits for. The
    // bounds are copied, so the closure below does not need the view.
    const ui::Bounds visible = view_of(shell, app.app()).geometry_cell()->visible;
    // A visible area of 800 by 600 at (0, 40) puts the wheel at (400, 340).
    const ui::Point centre{visible.origin.x + visible.size.width * 0.5f,
                           visible.origin.y + visible.size.height * 0.5f};
    (void)app.update_window(window, [&](ui::Window& open, ui::App&) {
        open.dispatch_input(ui::Wheel{centre, ui::ScrollDelta{true, 0, 600}, {}});
    });
}

int keyboard_holder(ui::WindowId window, const ui::AsyncApp& app) {
    if (!app.is_alive()) return kNothing;
    const auto asked = app.update_window(window, [](ui::Window& open, ui::App& cx) {
        const auto entry = app::shell::DocumentWindows::find(cx, open.id());
        if (!entry) return kNothing;
        // The cast gives both returns of the lambda the same type, int, which its deduced return
        // type requires.
        return static_cast<int>(entry->shell.read(cx).keyboard_holder(open, cx));
    });
    return asked ? *asked : kNothing;
}

int keyboard_owner(std::string_view label, ui::WindowId window, const ui::AsyncApp& app) {
    const int owner = keyboard_holder(window, app);
    report::line(label, "keyboard {}", owner_name(owner));
    // The index is returned as well as printed, so a step can go on to test it.
    return owner;
}

void print_title(const ui::Entity<app::shell::Shell>& shell, std::string_view label, ui::App& app) {
    const app::shell::Shell& shown = shell.read(app);
    const auto& document = shown.document();
    const std::string at = document.path() ? document.path()->string() : "no file";
    const std::string notice = shown.notice() ? " [" + *shown.notice() + "]" : "";
    report::line(label, "title {} named {} modified {} at {}{}",
                 report::quoted(document.window_title()), report::quoted(document.title()),
                 shown.is_edited(), at, notice);
    // The text is cut to 60 characters before it is quoted, so escapes do not count towards the
    // limit and are never split.
    report::line("", "text {}", report::quoted(first_chars(view_of(shell, app).shown()->text, 60)));
}

// Returns the line instead of printing it. The line already begins with "drive: ", so it suits
// report::print, while report::line would add the prefix again.
std::string print_appearance(const ui::Entity<app::shell::Shell>& shell, ui::App& app) {
    const auto& palette = view_of(shell, app).style().palette;
    const auto& theme = app.global<ui::Theme>();
    // Dark or light is given twice, once from the canvas palette and once from the interface
    // theme, so a mismatch between the two shows in the line.
    return fmt::format("drive: appearance {} · theme {} · page {} · bars {} · ink {} · take {}",
                       palette.dark ? "dark" : "light", theme.is_dark() ? "dark" : "light",
                       hex(theme.colors.background), hex(theme.colors.title_bar_background),
                       hex(palette.ink), hex(palette.accent));
}

// Gives the text in full, where print_title shows only its beginning.
std::string document_text(const ui::Entity<app::shell::Shell>& shell, ui::App& app) {
    return view_of(shell, app).shown()->text;
}

}  // namespace penloft::app::tour::shell
