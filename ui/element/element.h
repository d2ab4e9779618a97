// The element protocol. An element is made fresh every frame and drawn in three steps: it
// requests layout (answering its box and a state of its own choosing), then prepaints at the
// bounds the layout gave it (answering a second state: hitboxes, scroll positions), then paints
// with both states. AnyElement holds an element of any type for one frame, and a view (an
// entity whose type renders) nested in a tree draws as the element its render answers.
// Main thread only; the steps run only inside Window::draw.
//
// An element type E gives:
//   using RequestLayoutState = ...;  using PrepaintState = ...;
//   std::pair<LayoutId, RequestLayoutState> request_layout(Window&, App&);
//   PrepaintState prepaint(Bounds, RequestLayoutState&, Window&, App&);
//   void paint(Bounds, RequestLayoutState&, PrepaintState&, Window&, App&);
// and may give `std::optional<ElementId> id() const`, which nests its children's global ids
// under its own for the state they keep across frames.
#pragma once

#include <concepts>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/core/context.h"
#include "ui/window/window.h"

namespace ui {

template <class E>
concept Element = requires(E& element, Window& window, App& app, Bounds bounds,
                           typename E::RequestLayoutState& layout_state,
                           typename E::PrepaintState& prepaint_state) {
    {
        element.request_layout(window, app)
        } -> std::same_as<std::pair<LayoutId, typename E::RequestLayoutState>>;
    {
        element.prepaint(bounds, layout_state, window, app)
        } -> std::same_as<typename E::PrepaintState>;
    element.paint(bounds, layout_state, prepaint_state, window, app);
};

template <class V>
concept Renders = requires(V& view, Window& window, Context<V>& cx) {
    view.render(window, cx);
};

class AnyElement {
public:
    template <Element E>
    requires(!std::same_as<std::remove_cvref_t<E>, AnyElement>) AnyElement(E element)
        : element_(std::make_unique<Model<E>>(std::move(element))) {}
    template <Renders V>
    AnyElement(Entity<V> view);
    AnyElement(AnyElement&&) noexcept = default;
    AnyElement& operator=(AnyElement&&) noexcept = default;

    LayoutId request_layout(Window& window, App& app) {
        return element_->request_layout(window, app);
    }
    // At the bounds that the layout gave the box this element requested.
    void prepaint(Window& window, App& app) { element_->prepaint(window, app); }
    void paint(Window& window, App& app) { element_->paint(window, app); }
    // The bounds it was prepainted at.
    Bounds bounds() const { return element_->bounds; }

private:
    struct Concept {
        virtual ~Concept() = default;
        virtual LayoutId request_layout(Window& window, App& app) = 0;
        virtual void prepaint(Window& window, App& app) = 0;
        virtual void paint(Window& window, App& app) = 0;
        LayoutId layout_id;
        Bounds bounds;
    };

    template <class E>
    struct Model final : Concept {
        template <class Given>
        explicit Model(Given&& given) : element(std::forward<Given>(given)) {}

        std::optional<ElementId> id() const {
            if constexpr (requires { element.id(); }) {
                return element.id();
            } else {
                return std::nullopt;
            }
        }
        LayoutId request_layout(Window& window, App& app) override {
            return window.with_element_id(id(), [&] {
                auto [layout, state] = element.request_layout(window, app);
                layout_state.emplace(std::move(state));
                layout_id = layout;
                return layout;
            });
        }
        void prepaint(Window& window, App& app) override {
            if (!layout_state) fatal("an element was prepainted before it requested layout");
            bounds = window.layout_bounds(layout_id);
            const std::optional<ElementId> own = id();
            window.with_element_id(own, [&] {
                if (own) window.note_laid_out(bounds);
                prepaint_state.emplace(element.prepaint(bounds, *layout_state, window, app));
            });
        }
        void paint(Window& window, App& app) override {
            if (!prepaint_state) fatal("an element was painted before it was prepainted");
            window.with_element_id(
                id(), [&] { element.paint(bounds, *layout_state, *prepaint_state, window, app); });
        }

        E element;
        std::optional<typename E::RequestLayoutState> layout_state;
        std::optional<typename E::PrepaintState> prepaint_state;
    };

    std::unique_ptr<Concept> element_;
};

// A view in an element tree: renders when it requests layout and draws what it rendered. Its
// entity id nests the global ids of what it renders.
template <Renders V>
class ViewElement {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    explicit ViewElement(Entity<V> view) : view_(std::move(view)) {}

    std::optional<ElementId> id() const { return ElementId(view_.id().value); }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app) {
        window.observe_view(view_);
        AnyElement rendered = view_.update(
            app, [&](V& view, Context<V>& cx) { return AnyElement(view.render(window, cx)); });
        const LayoutId layout = rendered.request_layout(window, app);
        return {layout, std::move(rendered)};
    }
    PrepaintState prepaint(Bounds, RequestLayoutState& rendered, Window& window, App& app) {
        rendered->prepaint(window, app);
        return true;
    }
    void paint(Bounds, RequestLayoutState& rendered, PrepaintState&, Window& window, App& app) {
        rendered->paint(window, app);
    }

private:
    Entity<V> view_;
};

template <Renders V>
AnyElement::AnyElement(Entity<V> view) : AnyElement(ViewElement<V>(std::move(view))) {}

struct Window::Deferred {
    AnyElement element;
    Point origin;
};

template <class V>
void Window::set_root(Entity<V> root) {
    root_ = root;
    if constexpr (Renders<V>) {
        render_root_ = [root](Window&, App&) { return AnyElement(root); };
        refresh();
    }
}

template <class V>
void Window::observe_view(const Entity<V>& view) {
    not_replayable();
    if (drawn_views_.contains(view.id())) return;
    if (auto found = observed_views_.find(view.id()); found != observed_views_.end()) {
        drawn_views_.emplace(view.id(), std::move(found->second));
        observed_views_.erase(found);
        return;
    }
    drawn_views_.emplace(view.id(), app_.observe(view, [id = id_](const Entity<V>&, App& app) {
        if (Window* window = app.find_window(id)) window->refresh();
    }));
}

}  // namespace ui
