#include "ui/kit/scrollbar.h"

#include <algorithm>
#include <memory>

#include "ui/element/canvas.h"
#include "ui/kit/theme.h"

namespace ui {
namespace {

struct Drag {
    float start_y = 0;
    float start_offset = 0;
};

}  // namespace

Scrollbar::Thumb Scrollbar::thumb(const ScrollHandle& handle, float track) {
    const float viewport = handle.bounds().size.height;
    const float overflow = handle.max_offset().height;
    if (viewport <= 0 || overflow <= 0 || track <= 0) return {0, 0};
    const float height =
        std::clamp(track * viewport / (viewport + overflow), std::min(kMinThumb, track), track);
    const float scrolled = std::clamp(-handle.offset().y / overflow, 0.0f, 1.0f);
    return {scrolled * (track - height), height};
}

Div Scrollbar::render(Window& window, App& app) && {
    const ThemeColors& colors = theme(app).colors;
    Div bar = div()
                  .id(id_)
                  .absolute(Pixels{0}, Auto{})
                  .w(Pixels{kWidth})
                  .h(Fraction{1})
                  .with_style([](Style& style) { style.inset.right = Pixels{0}; });
    const float track = handle_.bounds().size.height;
    const Thumb at = thumb(handle_, track);
    if (at.height <= 0) return bar;

    auto drag = window.with_element_state<std::shared_ptr<std::optional<Drag>>>(
        [&] {
            GlobalElementId id = window.global_element_id();
            id.path.push_back(id_);
            return id;
        }(),
        [](std::optional<std::shared_ptr<std::optional<Drag>>> kept) {
            auto state = kept ? *kept : std::make_shared<std::optional<Drag>>();
            return std::pair{state, state};
        });
    ScrollHandle handle = handle_;
    // Pixels of content per pixel of thumb travel.
    const float ratio = track > at.height ? handle.max_offset().height / (track - at.height) : 0;

    std::move(bar)
        .on_mouse_down(MouseButton::left,
                       [handle, at](const MouseDown& down, Window& w, App&) mutable {
                           // A press on the track pages towards it.
                           const float y = down.position.y - handle.bounds().top();
                           const float page = handle.bounds().size.height;
                           if (y < at.top) {
                               handle.set_offset({handle.offset().x, handle.offset().y + page});
                           } else if (y > at.top + at.height) {
                               handle.set_offset({handle.offset().x, handle.offset().y - page});
                           }
                           w.stop_propagation();
                           w.refresh();
                       })
        .child(div()
                   .absolute(Pixels{at.top}, Pixels{1})
                   .w(Pixels{kWidth - 2})
                   .h(Pixels{at.height})
                   .rounded(Pixels{(kWidth - 2) / 2})
                   .bg(colors.muted_foreground.opacity(drag->has_value() ? 0.7f : 0.45f))
                   .on_mouse_down(MouseButton::left,
                                  [drag, handle](const MouseDown& down, Window& w, App&) {
                                      *drag = Drag{down.position.y, handle.offset().y};
                                      w.stop_propagation();
                                      w.refresh();
                                  }));
    if (!drag->has_value()) return bar;
    // While the thumb is held, every mouse move of the window scrolls.
    return std::move(bar).child(
        canvas(nullptr, [drag, handle, ratio](Bounds, std::any&, Window& frame, App&) {
            frame.on_mouse_event([drag, handle, ratio](const InputEvent& event, DispatchPhase phase,
                                                       Window& w, App&) mutable {
                if (phase != DispatchPhase::Capture || !drag->has_value()) return;
                const auto* move = std::get_if<MouseMove>(&event);
                if (std::holds_alternative<MouseUp>(event) ||
                    (move && move->pressed_button != MouseButton::left)) {
                    drag->reset();
                    w.refresh();
                    return;
                }
                if (!move) return;
                const float delta = move->position.y - (*drag)->start_y;
                handle.set_offset({handle.offset().x, (*drag)->start_offset - delta * ratio});
                w.stop_propagation();
                w.refresh();
            });
        }));
}

}  // namespace ui
