/*
 * Lays out a row of menu titles and opens one popup menu at a time below them. State that must
 * outlast a frame, such as the open menu and the titles' bounds, sits in an object kept under the
 * element's id, while the bar itself is described anew. Each frame request_layout fetches and
 * refreshes that object, prepaint records where the titles lie and draws the open menu, and paint
 * draws the row. Mouse handlers and the menu's sideways keys reach the object through weak
 * pointers and switch menus with open_at.
 */
#include "ui/kit/menu_bar.h"

#include <any>

#include "ui/element/canvas.h"
#include "ui/element/text.h"
#include "ui/kit/component.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {

// Must be owned by a shared_ptr, as request_layout arranges, or weak_from_this would give an empty
// pointer and sideways moves would do nothing.
struct MenuBar::State : std::enable_shared_from_this<MenuBar::State> {
    detail::OpenMenu open;
    // The title whose menu is showing; empty when none is. The same index addresses the builder,
    // name and bounds below.
    std::optional<size_t> open_index;
    // Refreshed each frame, so that a menu opens as the bar last described it.
    std::vector<PopupMenu::Builder> builds;
    std::vector<std::string> names;
    std::vector<Bounds> titles;

    void open_at(size_t index, bool highlight_first, Window& window, App& app) {
        // The three vectors are filled at different points of the frame, so the index is checked
        // against each of them.
        if (index >= builds.size() || index >= names.size() || index >= titles.size()) return;
        const size_t count = builds.size();
        auto sideways = [kept = weak_from_this(), index, count](int step, Window& w, App& a) {
            // Goes round the bar in both directions: with 3 menus, right from 2 gives 0, and left
            // from 0 gives (0 + 3 - 1) % 3 = 2. Adding the count first keeps the unsigned value
            // from dropping below zero.
            const size_t next = step > 0 ? (index + 1) % count : (index + count - 1) % count;
            if (auto bar = kept.lock()) bar->open_at(next, true, w, a);
        };
        // Copies the builder and the name, so that later refreshes of the vectors do not touch
        // what this menu was built from. The caller's builder receives a menu that already carries
        // the sideways handler and the name.
        auto build = [fill = builds[index], sideways, name = names[index]](PopupMenu menu,
                                                                          Window& w, App& a) {
            return fill(std::move(menu).on_sideways(sideways).accessible_name(name), w, a);
        };
        open.open(window, app, build, detail::popup_anchor(titles[index]));
        open_index = index;
        if (highlight_first && open.menu) {
            open.menu->update(app, [](PopupMenu& menu, Context<PopupMenu>& cx) {
                menu.move_highlight(1, cx);
            });
        }
    }
    void close(Window& window, App& app) {
        open.dismiss(window, app);
        open_index.reset();
    }
};

std::pair<LayoutId, MenuBar::RequestLayoutState> MenuBar::request_layout(Window& window,
                                                                         App& app) {
    // The first frame creates the object and later frames get the same one back. The pair holds
    // the value to use now and the value to keep.
    state_ = window.with_element_state<std::shared_ptr<State>>(
        window.global_element_id(), [](std::optional<std::shared_ptr<State>> kept) {
            auto state = kept ? *kept : std::make_shared<State>();
            return std::pair{state, state};
        });
    // A menu can close without going through close(). Its index is cleared before the titles are
    // built; otherwise the title would still look open, and the next press on it would close
    // instead of open.
    if (state_->open_index && !state_->open.is_open(app)) state_->open_index.reset();
    state_->builds = builds_;
    state_->names = titles_;
    state_->open.hover_beneath = true;
    // Bounds already recorded survive the resize; those of new titles stay at their defaults until
    // the canvas in each title fills them in during prepaint.
    state_->titles.resize(titles_.size());

    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    Div row = div()
                  .accessible(AccessRole::menu_bar, "")
                  .flex_row()
                  .items_center()
                  .gap(Pixels{2})
                  .font_family(current.font_family)
                  .text_size(current.font_size)
                  .text_color(colors.foreground);
    for (size_t index = 0; index < titles_.size(); ++index) {
        const std::weak_ptr<State> kept = state_;
        Div title =
            div()
                .id(ElementId(static_cast<uint64_t>(index)))
                .flex_row()
                .items_center()
                .h(Pixels{24})
                .padding(padding_xy(0, 8))
                .rounded(Pixels{4})
                .whitespace_nowrap()
                .accessible(AccessRole::menu_item, titles_[index])
                .accessible_state({.focusable = false,
                                   .focused = false,
                                   .disabled = false,
                                   .checked = std::nullopt,
                                   .selected = state_->open_index == index,
                                   .expanded = state_->open_index == index})
                .cursor(CursorStyle::PointingHand)
                .hover([hover = colors.secondary_hover_background](Style& style) {
                    style.background = hover;
                })
                .on_mouse_down(MouseButton::left,
                               [kept, index](const MouseDown&, Window& w, App& a) {
                                   auto bar = kept.lock();
                                   if (!bar) return;
                                   // A press on the open menu's title closes it. With nothing open
                                   // the comparison is false, so the press opens.
                                   if (bar->open_index == index) {
                                       bar->close(w, a);
                                   } else {
                                       bar->open_at(index, false, w, a);
                                   }
                               })
                .on_hover([kept, index](bool hovered, Window& w, App& a) {
                    auto bar = kept.lock();
                    // Hovering only switches between menus: it does nothing until one is open, nor
                    // over the title that is open already.
                    if (!hovered || !bar || !bar->open_index || bar->open_index == index) return;
                    bar->open_at(index, false, w, a);
                })
                .child(text(titles_[index]))
                // Where the title lies, for the menu to open below it.
                .child(AnyElement(canvas(
                                      [kept, index](Bounds bounds, Window&, App&) {
                                          // The index is in range because request_layout sized the
                                          // vector to the titles earlier in the same frame.
                                          if (auto bar = kept.lock()) bar->titles[index] = bounds;
                                          return std::any();
                                      },
                                      nullptr)
                                      .absolute(Pixels{0}, Pixels{0})
                                      .size_full()));
        if (state_->open_index == index) std::move(title).bg(colors.secondary_hover_background);
        std::move(row).child(std::move(title));
    }
    AnyElement shown(std::move(row));
    const LayoutId layout = shown.request_layout(window, app);
    // The built row travels on as the layout state, so that prepaint and paint work on the same
    // element.
    return {layout, std::move(shown)};
}

MenuBar::PrepaintState MenuBar::prepaint(Bounds, RequestLayoutState& row, Window& window,
                                         App& app) {
    // The row goes first, which refreshes the titles' bounds before the open menu is drawn. The
    // returned value carries nothing that paint uses.
    row->prepaint(window, app);
    state_->open.draw(window, app);
    return true;
}

void MenuBar::paint(Bounds, RequestLayoutState& row, PrepaintState&, Window& window, App& app) {
    row->paint(window, app);
}

}  // namespace ui
