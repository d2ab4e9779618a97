// The view's render: the root element that takes the keyboard for the view, carries the key
// context "Penloft" and listens for the view's actions, holding the document element, the take
// stack's panel headers and the alternatives popup, inside the kit's context menu.
#include <algorithm>

#include "penloft/canvas/document/document_view.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

namespace {

// The choice point whose text lies under a press in the main column.
std::optional<core::Ulid> alternative_under(const ColumnHit& hit, std::optional<uint64_t> offset,
                                            const ShownText& main) {
    // The offset counts bytes of the hit column's own text, so it can be looked up in the main
    // text's regions only for a hit in the main column.
    if (hit.column.kind != ColumnKind::Main || !offset) return std::nullopt;
    // Searched from the back, so the last listed of overlapping regions wins.
    const auto found = std::find_if(main.regions.rbegin(), main.regions.rend(), [&](const auto& r) {
        return r.start <= *offset && *offset < r.end;
    });
    if (found == main.regions.rend()) return std::nullopt;
    return found->alt;
}

}  // namespace

void DocumentView::request_stack_redraw(ui::Context<DocumentView>& cx) { cx.notify(); }

ui::AnyElement DocumentView::render(ui::Window& window, ui::Context<DocumentView>& cx) {
    // Code that closes the popup without a window at hand, such as `refresh`, leaves this flag,
    // and the next render gives the keyboard back to the view. It is cleared first, so one request
    // focuses once.
    if (refocus_) {
        refocus_ = false;
        focus_handle_.focus(window.focus());
    }
    keep_blink_with(window, cx);
    DocumentElement element = element_inputs(window, cx);
    // Each render with a flash asks for another frame, so the flash keeps moving until
    // `element_inputs` returns none.
    if (element.flash) window.request_animation_frame();
    // The callbacks hold the view weakly, so they do not keep it alive. Once it is gone, `update`
    // does nothing and its result is dropped.
    const ui::WeakEntity<DocumentView> weak = cx.weak_entity();
    element.callbacks.redraw = [weak](ui::App& app) {
        (void)weak.update(app, [](DocumentView& view, ui::Context<DocumentView>& c) { view.request_stack_redraw(c); });
    };
    element.callbacks.spelling_follow_up = [weak](AnswerQueue queue, ui::App& app) {
        (void)weak.update(app, [&](DocumentView& view, ui::Context<DocumentView>& c) {
            view.spelling_follow_up(std::move(queue), c);
        });
    };
    element.callbacks.pointer_down = [weak](const ColumnHit& hit, std::optional<uint64_t> offset,
                                            const ui::InputEvent& event, ui::Window& target, ui::App& app) {
        const auto* down = std::get_if<ui::MouseDown>(&event);
        if (down == nullptr) return;
        (void)weak.update(app, [&](DocumentView& view, ui::Context<DocumentView>& c) {
            // A right press may keep the selection for the menu, while a left press always goes
            // through `pointer_press`. Other buttons are ignored.
            if (down->button == ui::MouseButton::right) {
                view.secondary_press(down->position, target, c);
            } else if (down->button == ui::MouseButton::left) {
                // The count is raised to at least 1 before the cast: a count of -1 would otherwise
                // become a huge unsigned number and select the whole block as a triple press.
                view.pointer_press(down->position, alternative_under(hit, offset, *view.main_text()),
                                   size_t(std::max(down->click_count, 1)), down->modifiers.shift, target, c);
            }
        });
    };

    const auto selectable = focused_stack_takes();
    auto headers = stack_panel_headers(selectable, cx);

    auto root = ui::div()
                    .id(ui::ElementId(kCanvasElementId))
                    .track_focus(focus_handle_)
                    .key_context(ui::KeyContext::parse(kKeyContext))
                    .size_full()
                    .flex_col()
                    .overflow_y_scroll()
                    .track_scroll(scroll_)
                    .on_mouse_move([weak](const ui::MouseMove& move, ui::Window&, ui::App& app) {
                        (void)weak.update(app, [&](DocumentView& view, ui::Context<DocumentView>& c) {
                            // The button state is read from each move, so a drag stops following
                            // the pointer once no left button is held, even if the release never
                            // reached this element.
                            view.pointer_move(move.position, move.pressed_button == ui::MouseButton::left, c);
                        });
                    })
                    .on_mouse_up(ui::MouseButton::left, [weak](const ui::MouseUp&, ui::Window&, ui::App& app) {
                        (void)weak.update(app, [](DocumentView& view, ui::Context<DocumentView>&) {
                            view.pointer_release();
                        });
                    });
    std::vector<ui::AnyElement> children;
    // The element is moved away here, so its callbacks have to be set and its flash read before
    // this point.
    children.emplace_back(std::move(element));
    for (auto& header : headers) children.push_back(std::move(header));
    // Both are checked because `popup_` can be set while the popup inside it is not; nothing is
    // hosted then.
    if (popup_ && popup_->popup) children.push_back(popup_host(cx));
    ui::Div tree = listen_for_actions(std::move(root), cx).children(std::move(children));
    return wrap_in_context_menu(ui::AnyElement(std::move(tree)), cx);
}

}  // namespace penloft::canvas::document
