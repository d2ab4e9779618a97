// The settings window's view: one section, "General", whose controls each write one key through
// the settings' setters; everything it shows is read from the settings in force as it is drawn.
// It keeps only the focus of its appearance buttons and the typeface choice. Main thread only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/settings/font_choice.h"
#include "penloft/app/settings/settings.h"
#include "penloft/canvas/reading/reading.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/input/focus.h"
#include "ui/kit/select.h"

namespace penloft::app::settings::window {

class SettingsWindow {
public:
    // Starts listing the typefaces once the window has drawn, and follows the settings in force.
    static SettingsWindow build(ui::Window& window, ui::Context<SettingsWindow>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<SettingsWindow>& cx);

    // Writes `appearance`, then gives the keyboard to its button.
    void choose_appearance(Appearance appearance, ui::Window& window, ui::Context<SettingsWindow>& cx);
    // The installed monospaced families, in the order found; none while they are being listed.
    const std::optional<std::vector<font_choice::FontItem>>& families() const { return families_; }
    void set_families(std::vector<font_choice::FontItem> families, ui::Context<SettingsWindow>& cx);
    // Makes the typeface select show the face in force: its family, or nothing for a family the
    // computer lacks.
    void sync_font_select(ui::Context<SettingsWindow>& cx);
    const std::optional<ui::Entity<ui::SelectState>>& font_select() const { return font_select_; }
    // Whether the sample document read; without it the sample area stays empty.
    bool has_sample() const { return sample_ != nullptr; }
    const ui::FocusHandle& appearance_focus(Appearance appearance) const {
        return appearance_focus_[static_cast<size_t>(appearance)];
    }

private:
    SettingsWindow() = default;

    std::array<ui::FocusHandle, 3> appearance_focus_{ui::FocusHandle::create(), ui::FocusHandle::create(),
                                                      ui::FocusHandle::create()};
    std::optional<std::vector<font_choice::FontItem>> families_;
    std::optional<ui::Entity<ui::SelectState>> font_select_;
    std::vector<std::string> select_names_;
    ui::Subscription font_chosen_;
    // The sample's reading content and the reading element's own state for it.
    std::shared_ptr<canvas::reading::ReadingState> sample_;
    ui::Subscription settings_changed_;
    ui::Subscription face_changed_;
};

// The neighbour of `appearance` in the order System, Light, Dark, stopping at both ends.
Appearance next_appearance(Appearance appearance);
Appearance previous_appearance(Appearance appearance);

}  // namespace penloft::app::settings::window
