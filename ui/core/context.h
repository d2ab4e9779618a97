// Context<T>: what an update of an entity of type T, or its constructor, is given beside the
// state: the application, and the calls an entity makes on its own behalf. Callbacks registered
// through it run as updates of this entity and stop once it is released; those taking a window
// stop once that window is gone. A Context lives only as long as the call it was passed to.
// Main thread only. Included by app.h.
#pragma once

#include "ui/core/app.h"

namespace ui {

template <class T>
class Context {
public:
    Context(App& app, Entity<T> entity) : app_(app), entity_(std::move(entity)) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    App& app() const { return app_; }
    operator App&() const { return app_; }
    const Entity<T>& entity() const { return entity_; }
    WeakEntity<T> weak_entity() const { return entity_.downgrade(); }

    // Tells this entity's observers that it changed.
    void notify() { app_.notify(entity_.id()); }
    // Queues `event` for this entity's subscribers, delivered after the outermost update.
    template <class Event>
    requires EmitsEvent<T, Event>
    void emit(Event event) { app_.emit(entity_.id(), std::move(event)); }

    // Calls `f(T&, const Entity<E>&, const Event&, Context<T>&)` for each `Event` of `emitter`.
    template <class Event, class E, class F>
    requires EmitsEvent<E, Event> Subscription subscribe(const Entity<E>& emitter, F f) {
        return app_.subscribe_event<Event>(emitter, [self = weak_entity(), f = std::move(f)](
                                                        const Entity<E>& from, const Event& event,
                                                        App& app) mutable {
            return self.update(app, [&](T& state, Context<T>& cx) { f(state, from, event, cx); })
                .has_value();
        });
    }
    // As subscribe, with the window `window` passed as `f(T&, const Entity<E>&, const Event&,
    // Window&, Context<T>&)`; the subscription ends when the window is gone.
    template <class Event, class E, class F>
    requires EmitsEvent<E, Event> Subscription subscribe_in(const Entity<E>& emitter,
                                                            WindowId window, F f) {
        return app_.subscribe_event<Event>(
            emitter, [self = weak_entity(), window, f = std::move(f)](
                         const Entity<E>& from, const Event& event, App& app) mutable {
                Window* found = app.find_window(window);
                if (!found) return false;
                return self
                    .update(app,
                            [&](T& state, Context<T>& cx) { f(state, from, event, *found, cx); })
                    .has_value();
            });
    }
    // Calls `f(T&, const Entity<E>&, Context<T>&)` each time `entity` notifies.
    template <class E, class F>
    Subscription observe(const Entity<E>& entity, F f) {
        return app_.observe_entity(entity, [self = weak_entity(), f = std::move(f)](
                                               const Entity<E>& from, App& app) mutable {
            return self.update(app, [&](T& state, Context<T>& cx) { f(state, from, cx); })
                .has_value();
        });
    }
    // As observe, with the window passed as `f(T&, const Entity<E>&, Window&, Context<T>&)`;
    // the observation ends when the window is gone.
    template <class E, class F>
    Subscription observe_in(const Entity<E>& entity, WindowId window, F f) {
        return app_.observe_entity(entity, [self = weak_entity(), window, f = std::move(f)](
                                               const Entity<E>& from, App& app) mutable {
            Window* found = app.find_window(window);
            if (!found) return false;
            return self.update(app, [&](T& state, Context<T>& cx) { f(state, from, *found, cx); })
                .has_value();
        });
    }
    // Calls `f(T&, Context<T>&)` each time the global of type G is set, updated or removed.
    template <class G, class F>
    Subscription observe_global(F f) {
        return app_.observe_global_raw<G>([self = weak_entity(),
                                           f = std::move(f)](App& app) mutable {
            return self.update(app, [&](T& state, Context<T>& cx) { f(state, cx); }).has_value();
        });
    }
    // Runs `f(T&, Context<T>&)` as an update of this entity once the current update has ended,
    // unless the entity has been released by then.
    template <class F>
    void defer(F f) {
        app_.defer([self = weak_entity(), f = std::move(f)](App& app) mutable {
            (void)self.update(app, f);
        });
    }
    // Spawns `make(WeakEntity<T>, AsyncApp)` (a callable answering a Task) on the foreground
    // executor.
    template <class F>
    auto spawn(F make) {
        return app_.spawn([self = weak_entity(), make = std::move(make)](AsyncApp cx) mutable {
            return make(self, cx);
        });
    }

private:
    App& app_;
    Entity<T> entity_;
};

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
    auto state = state_;
    if (state->leased) fatal("an entity was updated inside its own update");
    App::UpdateScope scope(app);
    struct Lease {
        detail::EntityState<T>& state;
        explicit Lease(detail::EntityState<T>& state) : state(state) { state.leased = true; }
        ~Lease() { state.leased = false; }
    } lease(*state);
    Context<T> cx(app, *this);
    return f(*state->value, cx);
}

template <class T>
template <class F>
auto WeakEntity<T>::update(App& app, F&& f) const
    -> std::expected<std::invoke_result_t<F&, T&, Context<T>&>, EntityError> {
    auto entity = upgrade();
    if (!entity) return std::unexpected(EntityError(EntityError::Kind::Released));
    if constexpr (std::is_void_v<std::invoke_result_t<F&, T&, Context<T>&>>) {
        entity->update(app, std::forward<F>(f));
        return {};
    } else {
        return entity->update(app, std::forward<F>(f));
    }
}

template <class F>
decltype(auto) AsyncApp::update(F&& f) const {
    return app().update(std::forward<F>(f));
}

template <class F>
auto AsyncApp::update_window(WindowId id, F&& f) const
    -> std::expected<std::invoke_result_t<F&, Window&, App&>, WindowError> {
    return app().update_window(id, std::forward<F>(f));
}

}  // namespace ui
