/*
 * Builds menus, draws them, and turns keys, hover and clicks into highlights, open submenus and
 * chosen entries. A builder fills a fresh PopupMenu, which then becomes an entity; render draws it
 * with listeners that reach the entity through weak handles. Opening a menu takes the keyboard and
 * records a loan saying where it came from, and dismiss follows the loans to give it back. A
 * parent owns its open submenu while the submenu points back weakly, so the two never keep each
 * other alive. Choosing an entry closes the whole chain before its action or handler runs.
 */
#include "ui/kit/popup_menu.h"

#include <algorithm>
#include <any>
#include <unordered_map>

#include "ui/element/canvas.h"
#include "ui/element/popup_placement.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/component.h"
#include "ui/kit/icons.h"
#include "ui/kit/kbd.h"
#include "ui/kit/key_hint.h"
#include "ui/kit/popup_layer.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace ui {

// The menu that `build` returns is the one kept. Keys are filled in after it has returned, so a
// builder may set the action context before or after adding its entries.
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
    // The keyboard can be taken before the entity exists because the focus handle and the loan
    // move along with the menu.
    menu.take_keyboard(window, app);
    return app.new_entity<PopupMenu>([&](Context<PopupMenu>&) { return std::move(menu); });
}

Entity<PopupMenu> PopupMenu::make_closed(Window& window, App& app, const Builder& build) {
    PopupMenu menu = built(window, app, build);
    // Starting out dismissed makes an early dismiss do nothing. There is no loan yet either;
    // reopen creates it.
    menu.dismissed_ = true;
    return app.new_entity<PopupMenu>([&](Context<PopupMenu>&) { return std::move(menu); });
}

struct PopupMenu::Loans {
    // Weak, so that the table keeps no loan alive: a loan lives while its menu holds it or a newer
    // loan names it through from_menu.
    std::unordered_map<FocusId, std::weak_ptr<const KeyboardLoan>> by_focus;
};

void PopupMenu::take_keyboard(Window& window, App& app) {
    if (!app.has_global<Loans>()) app.set_global(Loans{});
    auto& loans = app.global<Loans>().by_focus;
    // Loans that have ended are swept at each take, so the table does not grow with every menu
    // ever opened.
    std::erase_if(loans, [](const auto& entry) { return entry.second.expired(); });
    // Read before the focus call at the end, after which the menu would find itself as the holder.
    // If this focus is in the table, the keyboard comes from another menu, and holding that menu's
    // loan keeps its record readable even after the menu itself is gone.
    const std::optional<FocusId> from = window.focus().focused();
    std::shared_ptr<const KeyboardLoan> from_menu;
    if (from) {
        if (auto found = loans.find(*from); found != loans.end()) from_menu = found->second.lock();
    }
    loan_ = std::make_shared<KeyboardLoan>(
        KeyboardLoan{.from = from, .from_menu = std::move(from_menu), .closed = false});
    loans[focus_.id()] = loan_;
    focus_.focus(window.focus());
}

// Say a text field lends the keyboard to a first menu, and that menu to a second. While the first
// is open, the second gives the keyboard back to it, as a submenu does to its parent. If the first
// has closed, the walk steps over it and the answer is the text field. The result is empty without
// a loan, or when the loan the walk ends at was taken with nothing focused.
std::optional<FocusId> PopupMenu::keyboard_return() const {
    if (!loan_) return std::nullopt;
    std::optional<FocusId> back = loan_->from;
    // Each loan names only older ones, so the walk ends.
    for (const KeyboardLoan* earlier = loan_->from_menu.get(); earlier && earlier->closed;
         earlier = earlier->from_menu.get()) {
        back = earlier->from;
    }
    return back;
}

void PopupMenu::reopen(Window& window, Context<PopupMenu>& cx) {
    dismissed_ = false;
    highlighted_.reset();
    // A new loan each time, since the keyboard may come from a different place than at the last
    // opening.
    take_keyboard(window, cx.app());
    cx.notify();
}

PopupMenu&& PopupMenu::entry(std::string label, const Action& action) && {
    // The action is cloned, so the caller may pass a temporary.
    items_.push_back({.kind = Item::Kind::entry,
                      .label = std::move(label),
                      .action = action.boxed_clone(),
                      .handler = nullptr,
                      .keys = std::nullopt,
                      .checked = std::nullopt,
                      .submenu = nullptr});
    return std::move(*this);
}

PopupMenu&& PopupMenu::entry(std::string label, Handler handler) && {
    items_.push_back({.kind = Item::Kind::entry,
                      .label = std::move(label),
                      .action = nullptr,
                      .handler = std::move(handler),
                      .keys = std::nullopt,
                      .checked = std::nullopt,
                      .submenu = nullptr});
    return std::move(*this);
}

PopupMenu&& PopupMenu::disabled_entry(std::string label) && {
    // The kind alone makes it inert: move_highlight passes over it, choose_menu_entry ignores it
    // and row gives it no listeners.
    items_.push_back({.kind = Item::Kind::disabled,
                      .label = std::move(label),
                      .action = nullptr,
                      .handler = {},
                      .keys = std::nullopt,
                      .checked = std::nullopt,
                      .submenu = nullptr});
    return std::move(*this);
}

// Acts on the item added last, so it has to follow that item in the chain; in an empty menu or
// after a separator it does nothing. Passing false still makes the item checkable, and its row
// keeps an empty slot where the tick would be.
PopupMenu&& PopupMenu::checked(bool checked) && {
    if (!items_.empty() && items_.back().kind != Item::Kind::separator) {
        items_.back().checked = checked;
    }
    return std::move(*this);
}

PopupMenu&& PopupMenu::submenu(std::string label, Builder build) && {
    // The builder is only stored here. open_submenu runs it at each opening, so the contents can
    // follow the state of the app at that moment.
    items_.push_back({.kind = Item::Kind::submenu,
                      .label = std::move(label),
                      .action = nullptr,
                      .handler = {},
                      .keys = std::nullopt,
                      .checked = std::nullopt,
                      .submenu = std::move(build)});
    return std::move(*this);
}

PopupMenu&& PopupMenu::separator() && {
    // Adding an entry, two separators and another entry therefore leaves three items.
    if (!items_.empty() && items_.back().kind != Item::Kind::separator) {
        items_.push_back({.kind = Item::Kind::separator,
                          .label = {},
                          .action = nullptr,
                          .handler = {},
                          .keys = std::nullopt,
                          .checked = std::nullopt,
                          .submenu = nullptr});
    }
    return std::move(*this);
}

PopupMenu&& PopupMenu::on_sideways(SidewaysHandler handler) && {
    sideways_ = std::move(handler);
    return std::move(*this);
}

PopupMenu&& PopupMenu::accessible_name(std::string name) && {
    accessible_name_ = std::move(name);
    return std::move(*this);
}

PopupMenu&& PopupMenu::action_context(FocusHandle focus) && {
    action_context_ = focus;
    return std::move(*this);
}

void PopupMenu::move_highlight(int step, Context<PopupMenu>& cx) {
    const int count = static_cast<int>(items_.size());
    // With nothing highlighted the walk starts just outside the list, so a step of 1 reaches the
    // first item and a step of -1 the last.
    int at = highlighted_ ? static_cast<int>(*highlighted_) : (step > 0 ? -1 : count);
    for (int tried = 0; tried < count; ++tried) {
        // The second remainder brings negative positions back into range: in a menu of 5, going up
        // from 0 gives -1, then -1 + 5 = 4. After `count` tries the loop gives up, so a menu with
        // no enabled entry keeps its highlight as it was, and an empty menu never reaches this
        // division.
        at = ((at + step) % count + count) % count;
        const Item::Kind kind = items_[static_cast<size_t>(at)].kind;
        if (kind == Item::Kind::entry || kind == Item::Kind::submenu) {
            highlighted_ = static_cast<size_t>(at);
            cx.notify();
            return;
        }
    }
}

void PopupMenu::dismiss(Window& window, Context<PopupMenu>& cx) {
    // Lets MenuDismissed go out once per opening, and lets callers dismiss a menu that may already
    // have closed.
    if (dismissed_) return;
    // An open submenu normally holds the keyboard and returns it to this menu here, so the focus
    // test below succeeds and passes the keyboard further back.
    close_submenu(window, cx);
    dismissed_ = true;
    if (loan_) loan_->closed = true;
    // If the keyboard has meanwhile gone somewhere else, it is left there rather than pulled back.
    if (focus_.is_focused(window.focus())) {
        if (const std::optional<FocusId> back = keyboard_return()) {
            window.focus().focus(*back);
        } else {
            window.focus().blur();
        }
    }
    cx.emit(MenuDismissed{});
    cx.notify();
}

void PopupMenu::open_submenu(size_t index, bool highlight_first, Window& window,
                             Context<PopupMenu>& cx) {
    if (index >= items_.size() || items_[index].kind != Item::Kind::submenu) return;
    // The submenu is already open, for instance by hover before Right is pressed, so it is kept
    // and not rebuilt. Its first entry is highlighted only if none is, which preserves a highlight
    // already moved inside it.
    if (submenu_ && submenu_index_ == index && !submenu_->read(cx.app()).is_dismissed()) {
        if (highlight_first) {
            submenu_->update(cx.app(), [](PopupMenu& child, Context<PopupMenu>& child_cx) {
                if (!child.highlighted_) child.move_highlight(1, child_cx);
            });
        }
        return;
    }
    close_submenu(window, cx);
    // Made while this menu holds the keyboard, so that the submenu gives it back here.
    if (!focus_.is_focused(window.focus())) focus_.focus(window.focus());
    // Holds copies, so nothing here refers into items_ while the builder runs. Context and name
    // are set before `fill`, so a builder that sets its own wins. The sideways handler is not
    // handed down; a submenu has one only if its builder sets it.
    const Builder build = [context = action_context_, fill = items_[index].submenu,
                           name = items_[index].label](PopupMenu menu, Window& w, App& a) {
        if (context) std::move(menu).action_context(*context);
        return fill(std::move(menu).accessible_name(name), w, a);
    };
    submenu_ = make(window, cx.app(), build);
    submenu_index_ = index;
    highlighted_ = index;
    submenu_->update(cx.app(), [&](PopupMenu& child, Context<PopupMenu>& child_cx) {
        // Set once the entity exists, this link is what choose_menu_entry climbs to close the
        // menus above, and what tells go_sideways that Left should close the menu.
        child.parent_ = cx.weak_entity();
        if (highlight_first) child.move_highlight(1, child_cx);
    });
    cx.notify();
}

void PopupMenu::close_submenu(Window& window, Context<PopupMenu>& cx) {
    if (!submenu_) return;
    // The handle is copied and submenu_ cleared first, so this menu already counts as having no
    // submenu while the child is being dismissed, and the copy keeps the child alive until that is
    // done.
    const Entity<PopupMenu> child = *submenu_;
    submenu_.reset();
    child.update(cx.app(), [&](PopupMenu& menu, Context<PopupMenu>& child_cx) {
        menu.dismiss(window, child_cx);
    });
    cx.notify();
}

void choose_menu_entry(const Entity<PopupMenu>& menu, size_t index, Window& window, App& app) {
    struct Chosen {
        std::shared_ptr<const Action> action;
        PopupMenu::Handler handler;
        std::optional<FocusHandle> context;
        std::optional<WeakEntity<PopupMenu>> parent;
    };
    auto chosen = menu.update(app, [&](PopupMenu& state, Context<PopupMenu>& cx) {
        std::optional<Chosen> found;
        // Guards against an index past the end of the list. An empty result means there is nothing
        // left to do, including when a submenu was opened instead.
        if (index >= state.items().size()) return found;
        const PopupMenu::Item& item = state.items()[index];
        if (item.kind == PopupMenu::Item::Kind::submenu) {
            state.open_submenu(index, true, window, cx);
            return found;
        }
        if (item.kind != PopupMenu::Item::Kind::entry) return found;
        // Everything needed later is copied out before the dismissal, so nothing below reads the
        // items of a closed menu.
        found = Chosen{item.action, item.handler, state.context_focus(), state.parent_};
        state.dismiss(window, cx);
        return found;
    });
    if (!chosen) return;
    // The menus it hangs from close too, each giving the keyboard back to the one before.
    for (auto parent = chosen->parent; parent;) {
        auto above = parent->upgrade();
        if (!above) break;
        // Choosing in a third-level menu closes that one, then the second, then the first. Each
        // parent still tries to close its submenu, which returns at once because it is already
        // dismissed.
        parent = above->update(app, [&](PopupMenu& state, Context<PopupMenu>& cx) {
            state.dismiss(window, cx);
            return state.parent_;
        });
    }
    // Has to follow the dismissals, which move the focus themselves and would override it. Without
    // a context, the action is dispatched with the keyboard wherever the menus returned it.
    if (chosen->context) chosen->context->focus(window.focus());
    if (chosen->action) (void)window.dispatch_action(*chosen->action);
    if (chosen->handler) chosen->handler(window, app);
}

void PopupMenu::go_sideways(const WeakEntity<PopupMenu>& self, int step, Window& window,
                            App& app) {
    const auto menu = self.upgrade();
    if (!menu) return;
    const PopupMenu& state = menu->read(app);
    const bool on_submenu = state.highlighted_ &&
                            state.items_[*state.highlighted_].kind == Item::Kind::submenu;
    // Right on a submenu entry opens it and Left inside a submenu closes it; other presses go to
    // the sideways handler if there is one. Left in a top-level menu ends up there, as does Right
    // on a plain entry.
    if (step > 0 && on_submenu) {
        menu->update(app, [&](PopupMenu& m, Context<PopupMenu>& cx) {
            m.open_submenu(*m.highlighted_, true, window, cx);
        });
    } else if (step < 0 && state.parent_) {
        menu->update(app, [&](PopupMenu& m, Context<PopupMenu>& cx) { m.dismiss(window, cx); });
    } else if (state.sideways_) {
        // A copy: the handler may dismiss this menu and drop it.
        const SidewaysHandler sideways = state.sideways_;
        sideways(step, window, app);
    }
}

void PopupMenu::draw_submenu(Bounds row, Window& window) const {
    if (!submenu_) return;
    // Beside the row, its first entry level with it: the list's padding and border above it.
    const Bounds beside{{row.right() + 5, row.top() - 5}, {0, 0}};
    window.defer_draw(AnyElement(detail::PlacedPopup(AnyElement(*submenu_), beside)), Point{0, 0});
}

Div PopupMenu::row(size_t index, const WeakEntity<PopupMenu>& self, bool checkable, Window&,
                   App& app) {
    const Theme& current = theme(app);
    const ThemeColors& colors = current.colors;
    const Hsla highlight =
        current.menu_highlight_in_accent ? colors.accent_background : colors.list_hover_background;
    const Item& item = items_[index];
    Div row = div()
                  .id(ElementId(static_cast<uint64_t>(index)))
                  .flex_row()
                  .items_center()
                  .gap(Pixels{8})
                  .h(Pixels{26})
                  .padding(padding_xy(0, 8))
                  .rounded(Pixels{4})
                  .whitespace_nowrap()
                  .accessible(AccessRole::menu_item, item.label)
                  .accessible_state(
                      {.focusable = false,
                       .focused = false,
                       .disabled = item.kind == Item::Kind::disabled,
                       .checked = item.checked,
                       .selected = highlighted_ == index,
                       .expanded = item.kind == Item::Kind::submenu
                                       ? std::optional<bool>(submenu_ && submenu_index_ == index)
                                       : std::nullopt});
    // Once one item in the menu is checkable, every row gets this slot, ticked or not, so that the
    // labels line up.
    if (checkable) {
        Div slot = div().flex_row().items_center().justify_center().size(Pixels{14}).flex_shrink(0);
        if (item.checked.value_or(false)) {
            std::move(slot).child(
                icon(IconName::Check).color(colors.popover_foreground).size(Pixels{14}));
        }
        std::move(row).child(std::move(slot));
    }
    std::move(row).child(
        div().flex_grow().padding({Pixels{0}, Pixels{16}, Pixels{0}, Pixels{0}}).child(text(item.label)));
    // Returns before the listeners are attached, so hovering a disabled row neither moves the
    // highlight nor closes an open submenu.
    if (item.kind == Item::Kind::disabled) return std::move(row).text_color(colors.muted_foreground);

    const bool is_submenu = item.kind == Item::Kind::submenu;
    // A row stays lit while its submenu is open, even if the highlight is elsewhere. render has
    // already dropped a dismissed submenu, so a set submenu_ can be trusted to be open here.
    const bool submenu_open = is_submenu && submenu_ && submenu_index_ == index;
    if (highlighted_ == index || submenu_open) std::move(row).bg(highlight);
    std::move(row)
        .cursor(CursorStyle::PointingHand)
        .hover([highlight](Style& style) { style.background = highlight; })
        .on_hover([self, index, is_submenu](bool hovered, Window& w, App& a) {
            // Leaving a row changes nothing, so a submenu stays open while the pointer crosses
            // into it.
            if (!hovered) return;
            (void)self.update(a, [&](PopupMenu& menu, Context<PopupMenu>& cx) {
                if (is_submenu) {
                    // Hover opens the submenu with no entry highlighted, though it takes the
                    // keyboard all the same. For a submenu already open this does nothing.
                    menu.open_submenu(index, false, w, cx);
                    return;
                }
                // Moving to a plain entry closes a submenu opened from another row, which hands
                // the keyboard back to this menu.
                menu.close_submenu(w, cx);
                // The pointer moves the highlight that the keys move, so that one entry shows lit.
                if (menu.highlighted_ != index) {
                    menu.highlighted_ = index;
                    cx.notify();
                }
            });
        })
        .on_click([self, index](const ClickEvent&, Window& w, App& a) {
            // The strong handle keeps the menu alive until the choice has been carried out.
            if (auto menu = self.upgrade()) choose_menu_entry(*menu, index, w, a);
        });
    if (is_submenu) {
        std::move(row).child(
            icon(IconName::ChevronRight).color(colors.muted_foreground).size(Pixels{14}));
    } else if (item.keys) {
        std::move(row).child(Kbd(*item.keys).plain());
    }
    if (submenu_open) {
        // A box over the row, which draws the submenu beside it once the row's place is known.
        std::move(row).child(AnyElement(
            canvas(
                [self](Bounds bounds, Window& w, App& a) {
                    // The row's bounds are handed on during layout of this frame, so the submenu
                    // follows its row if the menu moves.
                    if (auto menu = self.upgrade()) menu->read(a).draw_submenu(bounds, w);
                    return std::any();
                },
                nullptr)
                .absolute(Pixels{0}, Pixels{0})
                .size_full()));
    }
    return row;
}

AnyElement PopupMenu::render(Window& window, Context<PopupMenu>& cx) {
    App& app = cx.app();
    // A submenu can dismiss itself, by Escape or Left, without touching submenu_ here. Dropping it
    // before the rows are built keeps its row from showing as expanded.
    if (submenu_ && submenu_->read(app).is_dismissed()) submenu_.reset();
    const WeakEntity<PopupMenu> self = cx.weak_entity();
    // Runs `f` on the menu if it still exists. The listeners hold it weakly, so the drawn elements
    // do not keep a closed menu alive.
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
                   .accessible(AccessRole::menu, accessible_name_)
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
                   .on_action<OpenSubmenu>([self](const OpenSubmenu&, Window& w, App& a) {
                       go_sideways(self, 1, w, a);
                   })
                   .on_action<CloseSubmenu>([self](const CloseSubmenu&, Window& w, App& a) {
                       go_sideways(self, -1, w, a);
                   })
                   .on_action<Cancel>([with_menu](const Cancel&, Window& w, App& a) {
                       with_menu(w, a, [](PopupMenu& menu, Window& win, Context<PopupMenu>& c) {
                           // Closes only the menu that holds the keyboard, so Escape in a submenu
                           // returns to its parent, which stays open.
                           menu.dismiss(win, c);
                       });
                   })
                   .on_action<Confirm>([self](const Confirm&, Window& w, App& a) {
                       // Does not go through with_menu, because choose_menu_entry makes its own
                       // update and runs the entry's handler after that update has ended. With
                       // nothing highlighted, Enter does nothing.
                       auto menu = self.upgrade();
                       if (!menu) return;
                       if (auto at = menu->read(a).highlighted())
                           choose_menu_entry(*menu, *at, w, a);
                   });

    const bool checkable =
        std::ranges::any_of(items_, [](const Item& item) { return item.checked.has_value(); });
    for (size_t index = 0; index < items_.size(); ++index) {
        // A separator uses up an index but gets no row, so the index a row carries is still its
        // item's place in items_.
        if (items_[index].kind == Item::Kind::separator) {
            std::move(list).child(div().h(Pixels{1}).m(Pixels{4}).bg(theme(app).colors.border));
            continue;
        }
        std::move(list).child(row(index, self, checkable, window, app));
    }
    return list;
}

}  // namespace ui
