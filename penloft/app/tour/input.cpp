/*
 * Turns text, chords and pointer positions into input events for one window. Typing cuts the text
 * into UTF-8 characters and makes a keystroke of each, while a chord is first translated by the
 * platform's key table. The events all go out through in_window, which drops them once the
 * application has gone. type_x_at_start is the exception: it sends no event and edits the document
 * view directly.
 */
#include "penloft/app/tour/input.h"

#include <string>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/actions/chord_table.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::input {
namespace {

// The high bits of the lead byte give the length: 0x41 gives 1, 0xC3 gives 2 and 0xE2 gives 3. Any
// other byte counts as 4, so the text is expected to be UTF-8 and `lead` to be the first byte of a
// character.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 4;
}

// The window's update, or nothing at all when the window or the application has gone.
template <class F>
void in_window(ui::WindowId window, const ui::AsyncApp& app, F&& f) {
    if (!app.is_alive()) return;
    (void)app.update_window(window, std::forward<F>(f));
}

// A text that does not parse stops the run with `broken` as the message, so callers need no
// failure path.
ui::Keystroke parsed(std::string_view text, const char* broken) {
    auto keystroke = ui::Keystroke::parse(text);
    if (!keystroke) penloft::fatal(broken);
    return *keystroke;
}

// The key notation has words for some characters (a space is "space"); any other character
// that it does not read is a key of its own, named by itself.
ui::Keystroke own_keystroke(const std::string& character) {
    if (auto keystroke = ui::Keystroke::parse(character)) return *keystroke;
    if (character.empty()) penloft::fatal("a Unicode character is a valid keystroke");
    return ui::Keystroke{{}, character, character};
}

void type_each(ui::WindowId window, const ui::AsyncApp& app, std::string_view text,
               bool named_space) {
    for (size_t at = 0; at < text.size();) {
        // For "éa", the bytes C3 A9 61, the steps are 2 and then 1. A sequence cut short at the
        // end of the text is capped at the bytes that remain, so `at` stops exactly at the end.
        const size_t length =
            std::min(utf8_length(static_cast<unsigned char>(text[at])), text.size() - at);
        const std::string character(text.substr(at, length));
        at += length;
        // With `named_space` every character has to parse or the run stops; without it, a
        // character the notation cannot read becomes a key named by itself.
        ui::Keystroke keystroke = named_space ? parsed(character == " " ? "space" : character,
                                                       "a character the tour types is a keystroke")
                                              : own_keystroke(character);
        // Set whatever the parse gave, so that the key named "space" still types " ".
        keystroke.key_char = character;
        in_window(window, app,
                  [&](ui::Window& open, ui::App&) { (void)open.dispatch_keystroke(keystroke); });
    }
}

ui::KeyDown key_down(const ui::Keystroke& keystroke) {
    return ui::KeyDown{keystroke.key, keystroke.modifiers, keystroke.key_char.value_or(""), false};
}

}  // namespace

void type_text(ui::WindowId window, const ui::AsyncApp& app, std::string_view text) {
    type_each(window, app, text, false);
}

void type_chars(ui::WindowId window, const ui::AsyncApp& app, std::string_view text) {
    type_each(window, app, text, true);
}

void press(ui::WindowId window, const ui::AsyncApp& app, std::string_view chord) {
    const auto chords = penloft::canvas::actions::platform_keystrokes(chord);
    // This test has to come before back(), which is undefined on an empty list.
    if (chords.empty()) {
        report::print("drive: " + std::string(chord) + " is not bound on this platform");
        return;
    }
    const ui::Keystroke keystroke = parsed(chords.back(), "the tour's keystrokes parse");
    in_window(window, app,
              [&](ui::Window& open, ui::App&) { open.dispatch_input(key_down(keystroke)); });
}

void space(ui::WindowId window, const ui::AsyncApp& app, bool down) {
    const ui::Keystroke keystroke = parsed("space", "the tour's keystrokes parse");
    in_window(window, app, [&](ui::Window& open, ui::App&) {
        if (down) {
            open.dispatch_input(key_down(keystroke));
        } else {
            open.dispatch_input(ui::KeyUp{keystroke.key, keystroke.modifiers});
        }
    });
    // The frame is drawn after the update has ended, so it comes after the key has been handled.
    // Holding the bar takes two calls, one with `down` true and a later one with it false.
    pacing::draw_now(window, app);
}

void move_pointer(ui::WindowId window, const ui::AsyncApp& app, float x, float y) {
    in_window(window, app, [&](ui::Window& open, ui::App&) {
        open.dispatch_input(ui::MouseMove{ui::Point{x, y}, {}, std::nullopt});
    });
}

void mouse_button(ui::WindowId window, const ui::AsyncApp& app, const ui::InputEvent& event) {
    in_window(window, app, [&](ui::Window& open, ui::App&) { open.dispatch_input(event); });
}

void right_press(ui::WindowId window, const ui::AsyncApp& app, float x, float y) {
    // Unlike the other input here, a press after the application has gone stops the run instead of
    // being dropped.
    if (!app.is_alive()) penloft::fatal("the application outlives the tour");
    in_window(window, app, [&](ui::Window& open, ui::App&) {
        const ui::Point at{x, y};
        // The move goes first, so the window already has the pointer at this point when the button
        // goes down.
        open.dispatch_input(ui::MouseMove{at, {}, std::nullopt});
        open.dispatch_input(ui::MouseDown{ui::MouseButton::right, at, {}, 1});
    });
}

void type_x_at_start(app::shell::Shell& shell, ui::App& app) {
    shell.document_view().update(app, [](penloft::canvas::document::DocumentView& view,
                                         ui::Context<penloft::canvas::document::DocumentView>& cx) {
        // The caret is placed at 0 before the typing, so the "x" lands ahead of all the text.
        // move_caret_to runs only when set_caret returns true.
        if (view.set_caret(0, true)) view.move_caret_to(0, true, false, false, cx);
        view.type_text(std::nullopt, "x", cx);
    });
}

}  // namespace penloft::app::tour::input
