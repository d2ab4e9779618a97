// The popup menu on a frame of the graph, and what a frame stands for when the menu acts on it.
#include <utility>
#include <variant>

#include "penloft/app/actions/actions.h"
#include "penloft/app/history_pane/history_pane.h"

namespace penloft::app::history_pane {

namespace map = shared::history_map;

std::optional<MapCell> cell_info(const std::vector<map::MapTrack>& tracks, map::Cell cell,
                                 const vorn::Frontiers& current_version) {
    auto frame = map::frame_step(tracks, cell);
    if (!frame) return std::nullopt;
    // `recorded` is tested first, so an unrecorded frame is not asked for its continue point. The
    // answer has to be worked out before the return below moves the frame into the cell.
    const bool can_continue =
        frame->recorded &&
        std::holds_alternative<map::ContinueFrom>(frame->continue_point(current_version));
    return MapCell{.cell = cell, .frame = std::move(*frame), .can_continue = can_continue};
}

std::string_view menu_label(HistoryMenuEntry entry) {
    switch (entry) {
    case HistoryMenuEntry::ContinueFromHere: return "Continue from here";
    case HistoryMenuEntry::NameThisCheckpoint: return "Name this checkpoint\u2026";
    case HistoryMenuEntry::RenameThisCheckpoint: return "Rename this checkpoint\u2026";
    case HistoryMenuEntry::AddACheckpoint: return "Add a checkpoint\u2026";
    case HistoryMenuEntry::NameThisPath: return "Name this path\u2026";
    case HistoryMenuEntry::RenameThisPath: return "Rename this path\u2026";
    case HistoryMenuEntry::Separator: return "";
    }
    // The switch has no default, so this line serves only a value outside the enumerators.
    return "";
}

// The order here is the order on screen. A current frame that can be continued from, with a named
// checkpoint and an unnamed path, gives ContinueFromHere, Separator, RenameThisCheckpoint,
// AddACheckpoint, NameThisPath.
std::vector<HistoryMenuEntry> HistoryPane::menu_entries(const MapCell& cell) {
    std::vector<HistoryMenuEntry> entries;
    if (cell.can_continue) {
        entries.push_back(HistoryMenuEntry::ContinueFromHere);
        // The separator is sure to have an entry after it, because both branches of the checkpoint
        // test below add one.
        entries.push_back(HistoryMenuEntry::Separator);
    }
    const auto& checkpoint = cell.frame.checkpoint;
    if (!checkpoint) {
        entries.push_back(HistoryMenuEntry::AddACheckpoint);
    } else {
        entries.push_back(checkpoint->name ? HistoryMenuEntry::RenameThisCheckpoint
                                           : HistoryMenuEntry::NameThisCheckpoint);
        // A frame that already has a checkpoint offers another only when it is the current frame;
        // elsewhere its checkpoint can only be named or renamed.
        if (cell.frame.current) entries.push_back(HistoryMenuEntry::AddACheckpoint);
    }
    if (cell.frame.path) {
        entries.push_back(cell.frame.track_name ? HistoryMenuEntry::RenameThisPath
                                                : HistoryMenuEntry::NameThisPath);
    }
    return entries;
}

namespace {

void add_entry(ui::PopupMenu& menu, HistoryMenuEntry entry) {
    std::string label(menu_label(entry));
    switch (entry) {
    case HistoryMenuEntry::ContinueFromHere:
        std::move(menu).entry(std::move(label), app::ContinueFromHere{});
        return;
    case HistoryMenuEntry::NameThisCheckpoint:
    // Naming and renaming differ in their label alone. Both send the same action, and the handler
    // finds the present name, if there is one, for itself.
    case HistoryMenuEntry::RenameThisCheckpoint:
        std::move(menu).entry(std::move(label), app::NameThisCheckpoint{});
        return;
    case HistoryMenuEntry::AddACheckpoint:
        std::move(menu).entry(std::move(label), app::AddACheckpoint{});
        return;
    case HistoryMenuEntry::NameThisPath:
    case HistoryMenuEntry::RenameThisPath:
        std::move(menu).entry(std::move(label), app::NameThisPath{});
        return;
    case HistoryMenuEntry::Separator:
        // The menu itself keeps a separator off its top and off another separator.
        std::move(menu).separator();
        return;
    }
}

}  // namespace

void HistoryPane::open_menu(map::Cell at, ui::Window& window, ui::Context<HistoryPane>& cx) {
    place_marker(at, cx);
    // An open naming field is dropped here and its text is not sent. It also has to go for the
    // menu to be seen, since `render` draws the field in preference to the menu.
    if (naming_) {
        naming_.reset();
        cx.notify();
    }
    const DrawnCell drawn = drawn_;
    auto cell = cell_info(*drawn->shared_tracks, at, current_version());
    if (!cell) return;
    const std::vector<HistoryMenuEntry> entries = menu_entries(*cell);
    if (entries.empty()) return;
    const ui::FocusHandle context = focus_;
    auto menu = ui::PopupMenu::make(window, cx.app(),
                                    [&](ui::PopupMenu built, ui::Window&, ui::App&) {
                                        // The pane's own focus handle is the menu's action
                                        // context, because the handlers for these actions sit on
                                        // the element that tracks `focus_` in `render`.
                                        std::move(built).action_context(context);
                                        for (const HistoryMenuEntry entry : entries)
                                            add_entry(built, entry);
                                        return built;
                                    });
    auto dismissed = cx.template subscribe<ui::MenuDismissed>(
        menu, [](HistoryPane& pane, const ui::Entity<ui::PopupMenu>&, const ui::MenuDismissed&,
                 ui::Context<HistoryPane>& pcx) { pane.menu_dismissed(pcx); });
    // The cell is kept as it was when the menu opened, and the action handlers work from that
    // copy. The menu and its subscription are held beside it, so one reset lets go of all three.
    menu_target_ = MenuTarget{.cell = std::move(*cell), .menu = std::move(menu),
                              .dismissed = std::move(dismissed)};
    cx.notify();
}

void HistoryPane::menu_dismissed(ui::Context<HistoryPane>& cx) {
    // The target may have gone already: continuing from a frame or opening a naming field resets
    // it, and a dismissal that comes afterwards has nothing left to do.
    if (!menu_target_) return;
    menu_target_.reset();
    cx.notify();
}

void HistoryPane::continue_from_here(ui::Context<HistoryPane>& cx) {
    if (!menu_target_) return;
    // The cell is copied out before the reset destroys it. The request shares the copy as const,
    // so whoever receives it can keep it after the menu has closed.
    auto cell = std::make_shared<const MapCell>(menu_target_->cell);
    menu_target_.reset();
    cx.notify();
    cx.emit(HistoryRequest{ContinueRequest{std::move(cell)}});
}

}  // namespace penloft::app::history_pane
