#include "ui/kit/popup_menu.h"

#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/component.h"
#include "ui/kit/kbd.h"
#include "ui/kit/key_hint.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {

PopupMenu PopupMenu::built(Window& window, App& app, const Builder& build) {
    PopupMenu menu = build(PopupMenu(), window, app);
    // Looked up now, in the frame the menu opens over: while a frame draws, its key contexts are
    // not known yet.
    for (Item& item : menu.items_) {
        if (item.action) item.keys = key_hint(*item.action, menu.action_context_, window, app);
    }
    return menu;
}

Entity<PopupMenu> PopupMenu::make(Window& window, App& app, const Builder& build) {
    PopupMenu menu = built(window, app, build);
    menu.take_keyboard(window);
    return app.new_entity<PopupMenu>([&](Context<PopupMenu>&) { return std::move(menu); });
}

Entity<PopupMenu> PopupMenu::make_closed(Window& window, App& app, const Builder& build) {
    PopupMenu menu = built(window, app, build);
    menu.dismissed_ = true;
    return app.new_entity<PopupMenu>([&](Context<PopupMenu>&) { return std::move(menu); });
}

void PopupMenu::take_keyboard(Window& window) {
    focus_before_ = window.focus().focused();
    focus_.focus(window.focus());
}

void PopupMenu::reopen(Window& window, Context<PopupMenu>& cx) {
    dismissed_ = false;
    highlighted_.reset();
    take_keyboard(window);
    cx.notify();
}

PopupMenu&& PopupMenu::entry(std::string label, const Action& action) && {
    items_.push_back({.kind = Item::Kind::entry,
                      .label = std::move(label),
                      .action = action.boxed_clone(),
                      .handler = nullptr,
                      .keys = std::nullopt});
    return std::move(*this);
}

PopupMenu&& PopupMenu::entry(std::string label, Handler handler) && {
    items_.push_back({.kind = Item::Kind::entry,
                      .label = std::move(label),
                      .action = nullptr,
                      .handler = std::move(handler),
                      .keys = std::nullopt});
    return std::move(*this);
}

PopupMenu&& PopupMenu::disabled_entry(std::string label) && {
    items_.push_back({.kind = Item::Kind::disabled,
                      .label = std::move(label),
                      .action = nullptr,
                      .handler = {},
                      .keys = std::nullopt});
    return std::move(*this);
}

PopupMenu&& PopupMenu::separator() && {
    if (!items_.empty() && items_.back().kind != Item::Kind::separator) {
        items_.push_back({.kind = Item::Kind::separator,
                          .label = {},
                          .action = nullptr,
                          .handler = {},
                          .keys = std::nullopt});
    }
    return std::move(*this);
}

PopupMenu&& PopupMenu::action_context(FocusHandle focus) && {
    action_context_ = focus;
    return std::move(*this);
}

void PopupMenu::move_highlight(int step, Context<PopupMenu>& cx) {
    const int count = static_cast<int>(items_.size());
    int at = highlighted_ ? static_cast<int>(*highlighted_) : (step > 0 ? -1 : count);
    for (int tried = 0; tried < count; ++tried) {
        at = ((at + step) % count + count) % count;
        if (items_[static_cast<size_t>(at)].kind == Item::Kind::entry) {
            highlighted_ = static_cast<size_t>(at);
            cx.notify();
            return;
        }
    }
}

void PopupMenu::dismiss(Window& window, Context<PopupMenu>& cx) {
    if (dismissed_) return;
    dismissed_ = true;
    if (focus_.is_focused(window.focus())) {
        if (focus_before_) {
            window.focus().focus(*focus_before_);
        } else {
            window.focus().blur();
        }
    }
    cx.emit(MenuDismissed{});
    cx.notify();
}

void choose_menu_entry(const Entity<PopupMenu>& menu, size_t index, Window& window, App& app) {
    struct Chosen {
        std::shared_ptr<const Action> action;
        PopupMenu::Handler handler;
        std::optional<FocusHandle> context;
    };
    auto chosen = menu.update(app, [&](PopupMenu& state, Context<PopupMenu>& cx) {
        std::optional<Chosen> found;
        if (index >= state.items().size() ||
            state.items()[index].kind != PopupMenu::Item::Kind::entry) {
            return found;
        }
        found = Chosen{state.items()[index].action, state.items()[index].handler,
                       state.context_focus()};
        state.dismiss(window, cx);
        return found;
    });
    if (!chosen) return;
    if (chosen->context) chosen->context->focus(window.focus());
    if (chosen->action) (void)window.dispatch_action(*chosen->action);
    if (chosen->handler) chosen->handler(window, app);
}

AnyElement PopupMenu::render(Window&, Context<PopupMenu>& cx) {
    App& app = cx.app();
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const Hsla highlight =
        current.menu_highlight_in_accent ? colors.accent_background : colors.list_hover_background;
    const WeakEntity<PopupMenu> self = cx.weak_entity();
    auto with_menu = [self](Window& w, App& a, auto f) {
        (void)self.update(
            a, [&](PopupMenu& menu, Context<PopupMenu>& menu_cx) { f(menu, w, menu_cx); });
    };

    Div list = detail::popup_surface(app)
                   .id("popup-menu")
                   .flex_col()
                   .min_w(Pixels{180})
                   .p(Pixels{4})
                   .track_focus(focus_)
                   .accessible(AccessRole::menu, "")
                   .key_context(KeyContext(kMenuContext))
                   .on_action<SelectUp>([with_menu](const SelectUp&, Window& w, App& a) {
                       with_menu(w, a, [](PopupMenu& menu, Window&, Context<PopupMenu>& c) {
                           menu.move_highlight(-1, c);
                       });
                   })
                   .on_action<SelectDown>([with_menu](const SelectDown&, Window& w, App& a) {
                       with_menu(w, a, [](PopupMenu& menu, Window&, Context<PopupMenu>& c) {
                           menu.move_highlight(1, c);
                       });
                   })
                   .on_action<Cancel>([with_menu](const Cancel&, Window& w, App& a) {
                       with_menu(w, a, [](PopupMenu& menu, Window& win, Context<PopupMenu>& c) {
                           menu.dismiss(win, c);
                       });
                   })
                   .on_action<Confirm>([self](const Confirm&, Window& w, App& a) {
                       auto menu = self.upgrade();
                       if (!menu) return;
                       if (auto at = menu->read(a).highlighted())
                           choose_menu_entry(*menu, *at, w, a);
                   });

    for (size_t index = 0; index < items_.size(); ++index) {
        const Item& item = items_[index];
        if (item.kind == Item::Kind::separator) {
            std::move(list).child(div().h(Pixels{1}).m(Pixels{4}).bg(colors.border));
            continue;
        }
        Div row = div()
                      .id(ElementId(static_cast<uint64_t>(index)))
                      .flex_row()
                      .items_center()
                      .justify(JustifyContent::SpaceBetween)
                      .gap(Pixels{16})
                      .h(Pixels{26})
                      .padding(padding_xy(0, 8))
                      .rounded(Pixels{4})
                      .whitespace_nowrap()
                      .accessible(AccessRole::menu_item, item.label)
                      .accessible_state({.focusable = false,
                                         .focused = false,
                                         .disabled = item.kind == Item::Kind::disabled,
                                         .checked = std::nullopt,
                                         .selected = highlighted_ == index,
                                         .expanded = std::nullopt})
                      .child(text(item.label));
        if (item.kind == Item::Kind::disabled) {
            std::move(row).text_color(colors.muted_foreground);
        } else {
            if (highlighted_ == index) std::move(row).bg(highlight);
            std::move(row)
                .cursor(CursorStyle::PointingHand)
                .hover([highlight](Style& style) { style.background = highlight; })
                .on_click([self, index](const ClickEvent&, Window& w, App& a) {
                    if (auto menu = self.upgrade()) choose_menu_entry(*menu, index, w, a);
                });
            if (item.keys) std::move(row).child(Kbd(*item.keys).plain());
        }
        std::move(list).child(std::move(row));
    }
    return list;
}

}  // namespace ui
