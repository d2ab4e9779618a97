// The field that names a checkpoint or a path, opened from the popup menu over its cell.
#include <string>
#include <utility>

#include "penloft/app/history_pane/history_pane.h"

namespace penloft::app::history_pane {

namespace {

// The result is a view into the argument and lasts no longer than it. For "  Draft 2 \n" the first
// kept index is 2 and the last is 8, so 8 - 2 + 1 = 7 characters remain. Text that is all space
// returns early, because `substr` would throw on `npos`.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

}  // namespace

void HistoryPane::name_this_checkpoint(ui::Window& window, ui::Context<HistoryPane>& cx) {
    if (!menu_target_ || !menu_target_->cell.frame.checkpoint) return;
    // This has to be a copy: `open_naming_field` takes the cell by reference and resets
    // `menu_target_` before it reads the cell's position.
    const MapCell cell = menu_target_->cell;
    // The full name is preferred to the one on the frame, because whatever the field starts with
    // is sent back as the name if it is entered unchanged.
    const auto name = full_checkpoint_name(cell.frame.step);
    open_naming_field(NameCheckpointTarget{cell.frame.step}, cell,
                      name.value_or(cell.frame.checkpoint->name.value_or("")),
                      "name this checkpoint", window, cx);
}

void HistoryPane::add_a_checkpoint(ui::Window& window, ui::Context<HistoryPane>& cx) {
    if (!menu_target_) return;
    const MapCell cell = menu_target_->cell;
    // The target gets a cell of its own, since `finish_naming` sends it after the menu's cell has
    // gone. The field starts empty even where the frame already has a checkpoint with a name.
    open_naming_field(AddCheckpointTarget{std::make_shared<const MapCell>(cell)}, cell, "",
                      "name this checkpoint", window, cx);
}

void HistoryPane::name_this_path(ui::Window& window, ui::Context<HistoryPane>& cx) {
    if (!menu_target_ || !menu_target_->cell.frame.path) return;
    const MapCell cell = menu_target_->cell;
    const auto name = full_path_name(*cell.frame.path);
    open_naming_field(NamePathTarget{*cell.frame.path}, cell,
                      name.value_or(cell.frame.track_name.value_or("")),
                      "name this path", window, cx);
}

void HistoryPane::open_naming_field(NamingTarget target, const MapCell& cell,
                                    std::string_view initial, std::string_view placeholder,
                                    ui::Window& window, ui::Context<HistoryPane>& cx) {
    if (menu_target_) {
        menu_target_.reset();
        cx.notify();
    }
    auto input = cx.app().new_entity<ui::InputState>([&](ui::Context<ui::InputState>& icx) {
        ui::InputState state;
        state.set_placeholder(std::string(placeholder));
        state.set_text(initial, icx);
        // Typing replaces the current name.
        state.select_all(icx);
        return state;
    });
    auto entered = cx.template subscribe<ui::InputEntered>(
        input, [](HistoryPane& pane, const ui::Entity<ui::InputState>&, const ui::InputEntered&,
                  ui::Context<HistoryPane>& pcx) { pane.finish_naming(pcx); });
    // The focus moves before the field is recorded with `held_focus` set. `watch_focus` takes the
    // first report of a field without focus as the user leaving it, so an unfocused field would be
    // finished at once. The handle is also read here because the next statement moves `input`
    // away.
    input.read(cx.app()).focus_handle().focus(window.focus());
    naming_ = NamingField{.target = std::move(target),
                          .input = std::move(input),
                          .entered = std::move(entered),
                          .x = cell.frame.x,
                          .y = cell.frame.y,
                          .above = cell.no_path(),
                          .held_focus = true};
    cx.notify();
}

void HistoryPane::finish_naming(ui::Context<HistoryPane>& cx) {
    if (!naming_) return;
    // The field is taken out and `naming_` cleared before anything is emitted, so Enter followed
    // by a loss of focus sends one request: the second call finds nothing to finish.
    NamingField field = std::move(*naming_);
    naming_.reset();
    const std::string_view text = trimmed(field.input.read(cx.app()).text());
    std::optional<std::string> name;
    if (!text.empty()) name = std::string(text);
    if (const auto* checkpoint = std::get_if<NameCheckpointTarget>(&field.target)) {
        cx.emit(HistoryRequest{NameCheckpointRequest{std::move(name), checkpoint->step}});
    } else if (const auto* add = std::get_if<AddCheckpointTarget>(&field.target)) {
        // Empty text means different things by target. The two checkpoint requests still go out,
        // carrying no name, while a path request needs a real string and so is not sent at all.
        cx.emit(HistoryRequest{AddCheckpointRequest{std::move(name), add->cell}});
    } else if (name) {
        cx.emit(HistoryRequest{
            NamePathRequest{std::move(*name), std::get<NamePathTarget>(field.target).path}});
    }
    cx.notify();
}

void HistoryPane::stop_naming(ui::Context<HistoryPane>& cx) {
    if (!naming_) return;
    // The text is thrown away without a request, unlike in `finish_naming`, which a loss of focus
    // leads to.
    naming_.reset();
    cx.notify();
}

void HistoryPane::watch_focus(bool pane_holds, bool field_holds, ui::Context<HistoryPane>& cx) {
    if (naming_) {
        const bool left = naming_->held_focus && !field_holds;
        // The new state is stored before `finish_naming` runs, because that call resets `naming_`
        // and this reference would then be to nothing.
        naming_->held_focus = field_holds;
        if (left) finish_naming(cx);
    }
    // Only the change from held to not held counts, so repeated reports of an unfocused pane call
    // `focus_left` once. `held_focus_` is updated first, so the pane's state is already current
    // when that call runs.
    const bool left = held_focus_ && !pane_holds;
    held_focus_ = pane_holds;
    if (left) focus_left(cx);
}

}  // namespace penloft::app::history_pane
