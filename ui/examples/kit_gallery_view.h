// The kit gallery's view: every component of the kit in one window, in whatever theme the
// application is in. The gallery program draws it to pictures and in a window; tests walk it
// with the keyboard. It sees the framework, not Qt. Main thread only.
#pragma once

#include <memory>
#include <optional>

#include "ui/core/app.h"
#include "ui/examples/state_report.h"
#include "ui/kit/dialog.h"
#include "ui/kit/input_state.h"
#include "ui/kit/list.h"
#include "ui/kit/panel_group.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/select.h"
#include "ui/kit/tree_list.h"

namespace examples {

inline constexpr ui::Size kKitGallerySize{1200, 640};

// Binds the keys of the gallery's editor area, whose actions its popup menu shows.
void bind_kit_gallery_keys(ui::App& app);

class KitGallery {
public:
    // Given a report, keeps in it where the search input and the Edit button are, the search
    // input's text and whether the menu is open (for the test that drives the window).
    KitGallery(ui::App& app, std::shared_ptr<StateReport> report);

    ui::AnyElement render(ui::Window& window, ui::Context<KitGallery>& cx);

    // Opens the popup menu with its second entry highlighted and its submenu open, as the
    // pictures show it; made between frames, when the window knows where its keys are bound.
    void show_menu(ui::Window& window, ui::Context<KitGallery>& cx);

private:
    ui::AnyElement controls_column(ui::Context<KitGallery>& cx);
    ui::AnyElement lists_column(ui::Window& window, ui::Context<KitGallery>& cx);
    ui::AnyElement dialog_column(ui::App& app);
    ui::AnyElement navigation_column(ui::App& app);
    ui::AnyElement reporter(ui::App& app, bool menu_open);
    void make_menu(ui::Window& window, ui::App& app);

    std::shared_ptr<StateReport> report_;
    ui::Entity<ui::InputState> name_;
    ui::Entity<ui::InputState> empty_;
    ui::Entity<ui::InputState> take_;
    ui::Entity<ui::List> list_;
    ui::Entity<ui::SelectState> font_;
    ui::Entity<ui::PanelGroupState> panels_;
    ui::Entity<ui::TreeState> tree_;
    std::optional<ui::Entity<ui::PopupMenu>> menu_;
    ui::FocusHandle editor_ = ui::FocusHandle::create();
    // The dialog shown in place keeps its controls from frame to frame.
    ui::DialogSlot slot_;
    bool spelling_ = true;
    bool marks_ = false;
    bool outline_ = true;
    bool history_ = false;
};

}  // namespace examples
