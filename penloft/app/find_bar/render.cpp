// The bar as drawn: the needle row (needle with its two matching toggles, replace-row toggle,
// previous, next, count, close) and, while open, the replacement row; and the keys the frame
// takes from its inputs (Escape closes, undo and redo go to the document).
#include <string>

#include "penloft/app/find_bar/find_bar.h"
#include "penloft/canvas/palette.h"
#include "ui/element/div.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/input.h"
#include "ui/kit/input_actions.h"
#include "ui/kit/theme.h"

namespace penloft::app::find_bar {

namespace {

// Exactly holds the needle row's controls: four 20 px buttons, the 72 px count box and four 6 px
// gaps make 80 + 72 + 24 = 176. Changing any of these, or adding a control, means changing this
// too.
constexpr float kControlGroupWidth = 176;

// The colours one render shares among its controls; on_background is used only behind the two
// matching toggles.
struct BarColours {
    ui::Hsla idle;
    ui::Hsla on;
    ui::Hsla on_background;
    ui::Hsla count;
};

// The accent comes from the canvas palette, the other colours from the kit theme's foreground,
// faded a little more in the dark theme: 0.65 against 0.75 for idle glyphs.
BarColours bar_colours(const ui::Theme& theme) {
    const bool dark = theme.is_dark();
    const ui::Hsla violet = canvas::Palette::make(dark).accent;
    return {.idle = theme.colors.foreground.opacity(dark ? 0.65f : 0.75f),
            .on = violet,
            .on_background = violet.opacity(0.1f),
            .count = theme.colors.foreground.opacity(dark ? 0.3f : 0.4f)};
}

// The default branch leads to the close icon. CaseSensitive would get it too, but glyph draws that
// command as text and does not call here for it.
ui::Svg command_icon(FindBarCommand command) {
    switch (command) {
        case FindBarCommand::WholeWord:
            return ui::icon("icons/whole-word.svg");
        case FindBarCommand::ReplaceRow:
        case FindBarCommand::ReplaceMatch:
            return ui::icon("icons/replace.svg");
        case FindBarCommand::PreviousMatch:
            return ui::icon("icons/chevron-up.svg");
        case FindBarCommand::NextMatch:
            return ui::icon("icons/chevron-down.svg");
        case FindBarCommand::ReplaceAllMatches:
            return ui::icon("icons/replace-all.svg");
        default:
            break;
    }
    return ui::icon("icons/close.svg");
}

// Case sensitivity is shown as the letters "Aa"; the other commands are 14 px icons tinted with
// the same colour.
ui::AnyElement glyph(FindBarCommand command, ui::Hsla colour) {
    if (command == FindBarCommand::CaseSensitive) {
        return ui::AnyElement(ui::div()
                                  .text_size(ui::Pixels{11})
                                  .font_weight(500)
                                  .text_color(colour)
                                  .child(ui::text("Aa")));
    }
    return ui::AnyElement(command_icon(command).color(colour).size(ui::Pixels{14}));
}

// The kit button of one command, 20 px square, showing its glyph.
ui::Div button(FindBarCommand command, bool selected, ui::Hsla colour,
               const ui::Entity<FindBar>& bar, ui::Window& window, ui::App& app) {
    const std::string label(command_label(command));
    // The suffix keeps the button's id apart from its wrapper's, which is the bare command id:
    // "find-next-button" inside "find-next".
    return ui::Button(ui::ElementId(std::string(command_id(command)) + "-button"))
        .variant(ui::ButtonVariant::ghost)
        .selected(selected)
        .tooltip(ui::tooltip(label))
        .accessible_name(label)
        .on_click([bar, command](ui::Window& w, ui::App& a) {
            // The click comes after this function has returned, so the bar's handle and the
            // command are captured by value, while the window and app are those passed with the
            // click. The update supplies the context that run needs for emitting and notifying.
            bar.update(
                a, [&](FindBar& shown, ui::Context<FindBar>& cx) { shown.run(command, w, cx); });
        })
        .render(window, app)
        .w(ui::Pixels{20})
        .h(ui::Pixels{20})
        .p(ui::Pixels{0})
        .child(glyph(command, colour));
}

// The wrapper that carries the command's id around its button.
ui::AnyElement control(FindBarCommand command, bool on, const BarColours& colours,
                       const ui::Entity<FindBar>& bar, ui::Window& window, ui::App& app) {
    // Only these two get a rounded, tinted wrapper when on; the replace-row toggle shows its state
    // through the button's selected flag and the glyph colour.
    const bool matching =
        command == FindBarCommand::CaseSensitive || command == FindBarCommand::WholeWord;
    auto wrapper =
        ui::div()
            .id(ui::ElementId(std::string(command_id(command))))
            .flex_grow(0)
            .flex_shrink(0)
            .child(button(command, on, on ? colours.on : colours.idle, bar, window, app));
    if (matching) {
        // std::move is only a cast here: the setters act on wrapper itself, which is still used
        // below. The same pattern recurs with box and frame.
        std::move(wrapper).rounded(ui::Pixels{3});
        if (on) std::move(wrapper).bg(colours.on_background);
    }
    return ui::AnyElement(std::move(wrapper));
}

// The common base of both rows and of the toggles, which narrow the gap to 2 px.
ui::Div row() {
    return ui::div().flex_row().items_center().gap(ui::Pixels{6});
}

// Both rows end in a group of this one fixed width, so the needle and replacement fields come out
// equally wide, although the second row has fewer buttons.
ui::Div group() {
    return row().w(ui::Pixels{kControlGroupWidth}).flex_grow(0).flex_shrink(0);
}

// A field: the input given its name and 28 px, taking the free width of its row.
ui::AnyElement field(std::string_view id, ui::Div input) {
    // A zero basis with growth gives the field all the width its group leaves. The zero minimum
    // lets it become narrower than its content, so that long text cannot push the controls out of
    // the row.
    return ui::AnyElement(ui::div()
                              .id(ui::ElementId(std::string(id)))
                              .flex_grow(1)
                              .flex_shrink(1)
                              .flex_basis(ui::Pixels{0})
                              .min_w(ui::Pixels{0})
                              .child(std::move(input).h(ui::Pixels{28})));
}

ui::AnyElement count_box(const std::optional<std::string>& label, ui::Hsla colour) {
    // The box is made even without a label and keeps its 72 px, so the close button beside it does
    // not shift as the count appears and disappears.
    auto box = ui::div().w(ui::Pixels{72}).flex_grow(0).flex_shrink(0);
    if (label) {
        std::move(box).child(ui::div()
                                 .id(ui::ElementId("find-count"))
                                 .w(ui::Fraction{1})
                                 .flex_row()
                                 .justify(ui::JustifyContent::End)
                                 .text_align(ui::TextAlign::Right)
                                 .text_size(ui::Pixels{12})
                                 .text_color(colour)
                                 .whitespace_nowrap()
                                 .child(ui::text(*label)));
    }
    return ui::AnyElement(std::move(box));
}

}  // namespace

ui::AnyElement FindBar::render(ui::Window& window, ui::Context<FindBar>& cx) {
    ui::App& app = cx.app();
    const ui::Theme& theme = ui::theme(app);
    const BarColours colours = bar_colours(theme);
    const ui::Entity<FindBar> bar = cx.entity();

    auto frame =
        ui::div()
            .id(ui::ElementId("find-bar"))
            .key_context(ui::KeyContext("FindBar"))
            .track_focus(focus_)
            .flex_col()
            .padding(ui::padding_xy(4, 8))
            .gap(ui::Pixels{4})
            .bg(theme.colors.title_bar_background)
            .with_style([](ui::Style& style) { style.border_widths.bottom = ui::Pixels{1}; })
            .border_color(theme.colors.title_bar_border)
            .on_action<ui::Cancel>([bar](const ui::Cancel&, ui::Window& w, ui::App& a) {
                // Escape takes the same path as the close button: run emits Close, and the bar
                // itself hides nothing.
                bar.update(a, [&](FindBar& shown, ui::Context<FindBar>& bcx) {
                    shown.run(FindBarCommand::CloseBar, w, bcx);
                });
            })
            .capture_action<ui::input::Undo>([bar](const ui::input::Undo&, ui::DispatchContext& dcx,
                                                   ui::Window&, ui::App& a) {
                // The frame captures the action before it reaches the focused input, and stopping
                // it there keeps the input from undoing its own text while the document undoes as
                // well.
                dcx.stop_propagation();
                // Emitted directly, since FindBarCommand has no undo or redo.
                bar.update(
                    a, [](FindBar&, ui::Context<FindBar>& bcx) { bcx.emit(FindBarEvent(Undo{})); });
            })
            .capture_action<ui::input::Redo>([bar](const ui::input::Redo&, ui::DispatchContext& dcx,
                                                   ui::Window&, ui::App& a) {
                dcx.stop_propagation();
                bar.update(
                    a, [](FindBar&, ui::Context<FindBar>& bcx) { bcx.emit(FindBarEvent(Redo{})); });
            });

    // Only the size is used, to leave the count out while there is nothing to find.
    const std::string& needle = needle_input_.read(app).text();
    auto toggles =
        row()
            .gap(ui::Pixels{2})
            .child(
                control(FindBarCommand::CaseSensitive, case_sensitive_, colours, bar, window, app))
            .child(control(FindBarCommand::WholeWord, whole_word_, colours, bar, window, app));
    // The toggles become children of the input element, so they are drawn within the needle field
    // and not in the control group.
    auto needle_input = ui::Input(needle_input_)
                            .accessible_name("Find")
                            .render(window, app)
                            .child(std::move(toggles));
    // Previous, next and close are momentary, so they pass false and keep the idle colour; only
    // the replace-row button reflects a state.
    auto controls =
        group()
            .child(
                control(FindBarCommand::ReplaceRow, replace_row_open_, colours, bar, window, app))
            .child(control(FindBarCommand::PreviousMatch, false, colours, bar, window, app))
            .child(control(FindBarCommand::NextMatch, false, colours, bar, window, app))
            .child(
                count_box(count_label(needle.size(), match_count_, current_match_), colours.count))
            .child(control(FindBarCommand::CloseBar, false, colours, bar, window, app));
    std::move(frame).child(
        row().child(field("find-needle", std::move(needle_input))).child(std::move(controls)));

    // While the row is closed its input is left out of the tree, but replacement_input_ lives on
    // in the bar, so the typed text is still there when the row opens again.
    if (replace_row_open_) {
        auto replacement =
            ui::Input(replacement_input_).accessible_name("Replace With").render(window, app);
        // The group's width stays at 176 px although two buttons need only 46, which lines this
        // field up with the one above.
        auto buttons =
            group()
                .child(control(FindBarCommand::ReplaceMatch, false, colours, bar, window, app))
                .child(
                    control(FindBarCommand::ReplaceAllMatches, false, colours, bar, window, app));
        std::move(frame).child(row()
                                   .child(field("find-replacement", std::move(replacement)))
                                   .child(std::move(buttons)));
    }
    return ui::AnyElement(std::move(frame));
}

}  // namespace penloft::app::find_bar
