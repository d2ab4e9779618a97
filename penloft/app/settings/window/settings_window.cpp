/*
 * Builds and draws the settings view: a sidebar beside a scrolling column of appearance buttons,
 * typeface select, text sample and switches. Controls write through the store's setters and do not
 * change the view's copy of a value, as there is none; observers of the store and of the composer
 * face then refresh the select and ask for a redraw, which reads the settings again. The list of
 * font families arrives after the first frame, so the select is made once without items and remade
 * when they come. Handlers reach the view through weak handles, because it may be gone when they
 * run.
 */
#include "penloft/app/settings/window/settings_window.h"

#include <algorithm>

#include "penloft/app/actions/actions.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/appearance_button.h"
#include "penloft/app/settings/window/sample_document.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/app/switch/switch.h"
#include "ui/element/canvas.h"
#include "ui/element/text.h"
#include "ui/kit/alert.h"
#include "ui/kit/button.h"
#include "ui/kit/link.h"
#include "ui/kit/open_link.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::settings::window {
namespace {

constexpr std::string_view kPrivacyPage = "https://kilnhouse.example/penloft/privacy";
constexpr std::string_view kFallbackFace = "DejaVu Sans Mono";
// The order the buttons are drawn in, left to right. next_appearance() and previous_appearance()
// walk the same order, so a change here needs one there.
constexpr Appearance kAppearances[] = {Appearance::system, Appearance::light, Appearance::dark};

ui::Div label_block(std::string label, std::string description, ui::App& app) {
    return ui::div()
        .flex_col()
        .gap(ui::px(2))
        .child(ui::div().text_size(ui::px(14)).font_weight(500).child(ui::text(std::move(label))))
        .child(ui::div()
                   .text_size(ui::px(12))
                   .text_color(ui::theme(app).colors.muted_foreground)
                   .child(ui::text(std::move(description))));
}

// A row of text on the left (and what goes under it) and the control on the right.
ui::Div setting_row(std::string text, std::optional<ui::Div> under, ui::AnyElement control) {
    ui::Div left = ui::div().flex_col().gap(ui::px(4)).flex_grow().child(
        ui::div().text_size(ui::px(14)).child(ui::text(std::move(text))));
    // child() adds to `left` itself, so its result can be dropped and `left` used again below.
    // render() leans on the same pattern throughout.
    if (under) std::move(left).child(std::move(*under));
    return ui::div()
        .flex_row()
        .items_center()
        .gap(ui::px(16))
        .padding(ui::padding_xy(0, 8))
        .child(std::move(left))
        .child(std::move(control));
}

// A setting with no value shows as on: unset gives true, while a stored false stays false. The
// setter is a plain function pointer, so the click handler can copy it and outlive this call.
ui::AnyElement setting_switch(std::string_view id, std::string label, std::optional<bool> value,
                              void (*setter)(ui::App&, bool)) {
    return ui::AnyElement(switch_control::Switch(ui::ElementId(id))
                              .checked(value.value_or(true))
                              .accessible_name(std::move(label))
                              .on_click([setter](bool on, ui::Window&, ui::App& app) { setter(app, on); }));
}

// Until a composer face has been chosen there is no such global, and the fallback's name stands
// in.
std::string face_family(ui::App& app) {
    const auto* face = app.try_global<startup::ComposerFace>();
    return face ? face->family : std::string(kFallbackFace);
}

// The sample set as the document window's reading pane sets its text: the composer face in
// force, at 14 on 22, in the palette of the theme in force.
ui::AnyElement sample_element(const std::shared_ptr<canvas::reading::ReadingState>& sample, ui::App& app) {
    // The height is fixed whether or not the sample read, so the rows below do not move. At a line
    // height of 22, 220 holds ten lines; the rest is clipped.
    ui::Div area = ui::div().id("sample").w(ui::Fraction{1}).h(ui::px(220)).flex_shrink(0).overflow_hidden();
    if (!sample) return ui::AnyElement(std::move(area).child(ui::div().id("settings-sample")));
    // The style is made anew at each draw, so a change of theme or face shows at the next one.
    // With no face chosen yet, the font fields keep their defaults.
    canvas::ElementStyle style;
    style.palette = canvas::Palette::make(ui::theme(app).is_dark());
    if (const auto* face = app.try_global<startup::ComposerFace>()) {
        style.font_family = std::make_shared<const std::string>(face->family);
        style.font_fallbacks = face->fallbacks;
        style.advance_ratio = face->advance_ratio;
    }
    style.font_size = 14;
    style.line_height = 22;
    // Set before the canvas is made, because both of its callbacks read the style from this shared
    // state.
    sample->style = std::move(style);
    // The first callback lays the text out and the second paints that result. Both hold the shared
    // pointer, so the state lives as long as the element does. The layout travels in a std::any,
    // and the cast throws unless it names exactly the type that was stored; change the two
    // together.
    ui::Canvas reading(
        [sample](ui::Bounds bounds, ui::Window& window, ui::App&) {
            return std::any(canvas::reading::layout(*sample, bounds, window.text_system()));
        },
        [sample](ui::Bounds bounds, std::any& laid_out, ui::Window& window, ui::App&) {
            canvas::reading::paint(*sample, std::any_cast<canvas::reading::ReadingLayout&>(laid_out), bounds, window);
        });
    return ui::AnyElement(std::move(area).child(
        ui::div().id("settings-sample").size_full().child(std::move(reading).size_full())));
}

// Empty both when the chosen family is installed and when no face has been chosen yet.
std::optional<std::string> missing_family(ui::App& app) {
    const auto* face = app.try_global<startup::ComposerFace>();
    return face ? face->missing_family : std::nullopt;
}

}  // namespace

// System gives Light; Light gives Dark; Dark gives Dark again.
Appearance next_appearance(Appearance appearance) {
    return appearance == Appearance::system ? Appearance::light : Appearance::dark;
}

// Dark gives Light; Light gives System; System gives System again.
Appearance previous_appearance(Appearance appearance) {
    return appearance == Appearance::dark ? Appearance::light : Appearance::system;
}

SettingsWindow SettingsWindow::build(ui::Window& window, ui::Context<SettingsWindow>& cx) {
    // Still a local that will be returned by value, so no callback below may capture its address;
    // they get the view as an argument or through the weak handle.
    SettingsWindow view;
    // The face is chosen after the settings change, so both are followed.
    const auto follow = [](SettingsWindow& self, ui::Context<SettingsWindow>& scx) {
        self.sync_font_select(scx);
        scx.notify();
    };
    // The subscriptions are kept in members so that they last as long as the view.
    view.settings_changed_ = cx.observe_global<Store>(follow);
    view.face_changed_ = cx.observe_global<startup::ComposerFace>(follow);
    // Makes the select before the families are known: it has no items or selection, and its
    // placeholder names the face in force.
    view.sync_font_select(cx);
    if (auto reading = read_sample_document()) {
        view.sample_ = std::make_shared<canvas::reading::ReadingState>();
        view.sample_->reading = std::move(reading);
    }
    // Listing measures every installed family; it waits until the window has drawn once. The
    // platform's text system is not to be used off the main thread while windows draw.
    const ui::WindowId id = window.id();
    window.platform_window().on_next_frame([weak = cx.weak_entity(), id, &app = cx.app()] {
        // The window may have closed, or the platform gone, before the frame came; the listing is
        // then skipped.
        if (!app.find_window(id) || !app.platform()) return;
        auto families = font_choice::font_items(app.platform()->text_system());
        (void)weak.update(app, [&](SettingsWindow& self, ui::Context<SettingsWindow>& scx) {
            self.set_families(std::move(families), scx);
        });
    });
    return view;
}

// Stores the list before syncing, since sync_font_select() takes its names from it. An empty list
// still counts as listed, unlike the unset state before.
void SettingsWindow::set_families(std::vector<font_choice::FontItem> families, ui::Context<SettingsWindow>& cx) {
    families_ = std::move(families);
    sync_font_select(cx);
    cx.notify();
}

// Works out the names and the selected index, and replaces the select only if one of them differs
// from what it holds. If the names are A, B, C and the face is B, the index is 1. A face that is
// not among the names, as before the listing, gives no index.
void SettingsWindow::sync_font_select(ui::Context<SettingsWindow>& cx) {
    ui::App& app = cx.app();
    std::vector<std::string> names;
    if (families_) {
        for (const auto& item : *families_) names.push_back(*item.family);
    }
    const auto missing = missing_family(app);
    const std::string face = face_family(app);
    std::optional<size_t> selected;
    // With the wanted family missing, nothing is selected even if the fallback is in the list;
    // otherwise the fallback would look like the user's choice.
    if (!missing) {
        const auto found = std::find(names.begin(), names.end(), face);
        if (found != names.end()) selected = static_cast<size_t>(found - names.begin());
    }
    // The kit's select keeps its items and choice, so a new one is made when either differs.
    if (font_select_) {
        const auto& state = font_select_->read(app);
        // An open list is left alone, so it is not replaced while the user is picking from it.
        if (state.is_open()) return;
        if (state.selected_index() == selected && names == select_names_) return;
    }
    // Copied before `names` is moved away; the next call compares against this copy.
    select_names_ = names;
    auto state = ui::SelectState::make(app, std::move(names), selected);
    state.update(app, [&](ui::SelectState& select, ui::Context<ui::SelectState>&) {
        // Shown while nothing is selected: the missing family if there is one, otherwise the face
        // in force.
        select.set_placeholder(missing.value_or(face));
    });
    // Assigning to the member replaces the subscription to the former select, so the view holds
    // just the one for the current select.
    font_chosen_ = cx.subscribe<ui::SelectChanged>(
        state, [](SettingsWindow& self, const ui::Entity<ui::SelectState>&, const ui::SelectChanged& changed,
                  ui::Context<SettingsWindow>& scx) {
            // The names were copied from the families in order, so an index into the select is an
            // index into the list. The check covers a list not yet there or shorter than the
            // index.
            if (!self.families_ || changed.index >= self.families_->size()) return;
            // Writes the setting and leaves the select as it is; the observers set up in build()
            // follow the change.
            set_composer_font_family(scx.app(), *(*self.families_)[changed.index].family);
        });
    font_select_ = std::move(state);
}

// Shared by a click on a button and by the previous and next actions, so keyboard focus ends on
// the chosen button either way.
void SettingsWindow::choose_appearance(Appearance appearance, ui::Window& window,
                                       ui::Context<SettingsWindow>& cx) {
    set_appearance(cx.app(), appearance);
    appearance_focus(appearance).focus(window.focus());
    cx.notify();
}

ui::AnyElement SettingsWindow::render(ui::Window& window, ui::Context<SettingsWindow>& cx) {
    ui::App& app = cx.app();
    // One copy serves the whole draw. Handlers that run later must not use it; they ask for the
    // settings again.
    const Settings settings = current(app);
    const auto& colours = ui::theme(app).colors;
    const auto weak = cx.weak_entity();

    ui::Div content = ui::div()
                          .id("settings-content")
                          .flex_col()
                          .flex_grow()
                          .gap(ui::px(12))
                          .p(ui::px(24))
                          .overflow_y_scroll()
                          .child(ui::div().text_size(ui::px(15)).font_weight(600).child(ui::text("General")));

    // The warning is present only while the store reports a problem, and it carries its own way to
    // open the file.
    if (const auto trouble = problem(app)) {
        std::move(content).child(
            ui::div().id("settings-problem").child(
                ui::Alert(*trouble)
                    .variant(ui::AlertVariant::warning)
                    .render(window, app)
                    .id("settings-problem-alert")
                    .child(ui::Button("settings-problem-open")
                               .label("Open Settings File")
                               .on_click([](ui::Window&, ui::App& cx2) { open_settings_file(cx2); }))));
    }

    // The row carries the key context, while the actions that step through the choices are handled
    // on the window's root below.
    ui::Div choice = ui::div().id("appearance-choice").key_context(ui::KeyContext("AppearanceChoice")).flex_row().gap(ui::px(12));
    for (const Appearance appearance : kAppearances) {
        // The selected button follows the effective appearance, and its focus handle is looked up
        // by the enum's numeric value, so Appearance must stay within 0 to 2 to fit the array of
        // three.
        std::move(choice).child(appearance_button(
            appearance, settings.effective_appearance() == appearance, appearance_focus(appearance),
            [weak, appearance](ui::Window& w, ui::App& a) {
                (void)weak.update(a, [&](SettingsWindow& self, ui::Context<SettingsWindow>& scx) {
                    self.choose_appearance(appearance, w, scx);
                });
            },
            window, app));
    }
    std::move(content).child(
        ui::div()
            .flex_col()
            .gap(ui::px(8))
            .child(label_block("Appearance", "System follows your computer\u2019s light or dark setting.", app))
            .child(std::move(choice)));

    ui::Div typeface = ui::div().flex_col().gap(ui::px(8)).child(
        label_block("Composer typeface", "The font your penloft is set in.", app));
    if (font_select_) {
        std::move(typeface).child(ui::div().w(ui::px(320)).child(ui::Select("composer-typeface", *font_select_)));
    }
    // Names the family the user asked for and the fallback used meanwhile, since the select can
    // show only the former.
    if (const auto missing = missing_family(app)) {
        std::move(typeface).child(
            ui::div()
                .id("composer-typeface-missing")
                .text_size(ui::px(12))
                .text_color(colours.muted_foreground)
                .child(ui::text(*missing + " isn\u2019t installed on this computer. Your penloft is set in " +
                                std::string(kFallbackFace) + " until it is.")));
    }
    std::move(content).child(std::move(typeface));
    std::move(content).child(sample_element(sample_, app));

    // The same sentence serves as visible text and as the switch's accessible name; keep the two
    // alike when rewording.
    std::move(content).child(setting_row(
        "Help improve Kilnhouse Penloft by sending anonymous usage data",
        ui::div().id("privacy").child(ui::Link("privacy-link", "Privacy").on_click(ui::open_link(std::string(kPrivacyPage)))),
        setting_switch("telemetry", "Help improve Kilnhouse Penloft by sending anonymous usage data",
                       settings.telemetry, set_telemetry)));
    std::move(content).child(setting_row("Show the welcome screen", std::nullopt,
                                         setting_switch("show-welcome", "Show the welcome screen",
                                                        settings.show_welcome, set_show_welcome)));
    std::move(content).child(setting_row("Show the Context Bar", std::nullopt,
                                         setting_switch("show-context-bar", "Show the Context Bar",
                                                        settings.show_context_bar, set_show_context_bar)));

    // Fixed at 200 and kept from shrinking, so the content column takes what is left: 784 of a
    // window 984 wide. The single entry has no click handler, as there is one section.
    ui::Div sidebar = ui::div()
                          .id("settings-sidebar")
                          .flex_col()
                          .w(ui::px(200))
                          .flex_shrink(0)
                          .gap(ui::px(8))
                          .p(ui::px(12))
                          .bg(colours.sidebar_background)
                          .child(ui::div().text_size(ui::px(12)).font_weight(600).child(ui::text("Settings")))
                          .child(ui::div()
                                     .id("settings-nav-general")
                                     .flex_row()
                                     .items_center()
                                     .gap(ui::px(8))
                                     .child(ui::div().w(ui::px(16)).h(ui::px(16)).rounded(ui::px(4))
                                                .bg(colours.muted_foreground.opacity(0.4f)))
                                     .child(ui::text("General")));

    // The action handlers sit on the root element, which encloses both the sidebar and the
    // content.
    return ui::AnyElement(
        ui::div()
            .id("settings-window")
            .flex_row()
            .size_full()
            .bg(colours.background)
            .text_color(colours.foreground)
            .on_action<CloseWindow>([](const CloseWindow&, ui::Window& w, ui::App&) { w.close(); })
            .on_action<penloft::settings::PreviousAppearance>(
                [weak](const penloft::settings::PreviousAppearance&, ui::Window& w, ui::App& a) {
                    (void)weak.update(a, [&](SettingsWindow& self, ui::Context<SettingsWindow>& scx) {
                        // The neighbour is worked out from the settings in force when the action
                        // arrives, not from those of the last draw, so two quick presses from Dark
                        // reach System. At the end of the row the same value is written again and
                        // its button keeps the focus.
                        self.choose_appearance(previous_appearance(current(a).effective_appearance()), w, scx);
                    });
                })
            .on_action<penloft::settings::NextAppearance>(
                [weak](const penloft::settings::NextAppearance&, ui::Window& w, ui::App& a) {
                    (void)weak.update(a, [&](SettingsWindow& self, ui::Context<SettingsWindow>& scx) {
                        // Mirrors the handler above: from System, two presses reach Dark, and a
                        // third stays there.
                        self.choose_appearance(next_appearance(current(a).effective_appearance()), w, scx);
                    });
                })
            .child(std::move(sidebar))
            .child(std::move(content)));
}

}  // namespace penloft::app::settings::window
