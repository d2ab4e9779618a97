// App: the application model. It owns the effect queue through which entities notify their
// observers and emit typed events, the application's globals, the window lookup, and the
// foreground and background executors. Made with a Platform, it also opens and owns the
// windows, holds the keymap and the app-level action listeners, and runs the event loop.
//
// Every change happens inside an update (App::update, Entity::update, a global's update). What
// an update causes (notifications, events, deferred calls, changes of globals) is queued and
// delivered once the outermost update ends, in the order it was queued; what those deliveries
// cause is delivered in the same pass. Observers and subscribers are called as updates of their
// own, so none runs while the entity that caused it is still being updated.
//
// Threading: the application and everything reached through it is main-thread only. Other
// threads hand work back through the background executor's results or a one-shot channel.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "ui/core/async_app.h"
#include "ui/core/background_executor.h"
#include "ui/core/entity.h"
#include "ui/core/fatal.h"
#include "ui/core/foreground_executor.h"
#include "ui/core/platform_dispatcher.h"
#include "ui/core/subscriber_set.h"
#include "ui/core/subscription.h"
#include "ui/core/task.h"
#include "ui/core/window_lookup.h"
#include "ui/input/action_listeners.h"

namespace ui {

class Platform;
struct WindowOptions;
enum class OpenWindowError;
class Keymap;
class KeyBinding;

namespace detail {

struct EventKey {
    EntityId emitter;
    std::type_index type;
    bool operator==(const EventKey&) const = default;
};

struct EventKeyHash {
    size_t operator()(const EventKey& key) const noexcept {
        return std::hash<EntityId>{}(key.emitter) * 31 + key.type.hash_code();
    }
};

struct GlobalBox {
    virtual ~GlobalBox() = default;
    bool leased = false;
};

template <class G>
struct TypedGlobal final : GlobalBox {
    explicit TypedGlobal(G value) : value(std::move(value)) {}
    G value;
};

}  // namespace detail

class App {
public:
    // `dispatcher` must outlive the application. `background_threads` of 0 takes one per
    // logical processor.
    explicit App(PlatformDispatcher& dispatcher, size_t background_threads = 0);
    // An application with windows. `platform` must outlive the application.
    explicit App(Platform& platform, size_t background_threads = 0);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Makes an entity from `build(Context<T>&)`, which answers its state; the context can
    // already subscribe and spawn on the entity's behalf.
    template <class T, class Build>
    Entity<T> new_entity(Build&& build);

    // Runs `f(App&)` as an update of the application and answers what it answers.
    template <class F>
    decltype(auto) update(F&& f) {
        UpdateScope scope(*this);
        return f(*this);
    }

    // Runs `f(App&)` after the current update has ended (at once when no update is running).
    void defer(std::function<void(App&)> f);
    // Tells the observers of entity `id` that it changed.
    void notify(EntityId id);

    // Calls `f(const Entity<E>&, const Event&, App&)` for each `Event` that `emitter` emits.
    template <class Event, class E, class F>
    requires EmitsEvent<E, Event> Subscription subscribe(const Entity<E>& emitter, F f) {
        return subscribe_event<Event>(
            emitter,
            [f = std::move(f)](const Entity<E>& from, const Event& event, App& app) mutable {
                f(from, event, app);
                return true;
            });
    }
    // Calls `f(const Entity<E>&, App&)` each time `entity` notifies.
    template <class E, class F>
    Subscription observe(const Entity<E>& entity, F f) {
        return observe_entity(entity, [f = std::move(f)](const Entity<E>& from, App& app) mutable {
            f(from, app);
            return true;
        });
    }

    // Globals: one value per type, owned by the application.
    template <class G>
    void set_global(G value);
    // The global of type G, valid until it is next set or removed; reading one that is not set
    // is fatal.
    template <class G>
    G& global();
    template <class G>
    G* try_global();
    template <class G>
    bool has_global() const {
        return globals_.contains(typeid(G));
    }
    // Runs `f(G&, App&)` as an update of the global; updating one that is not set, or that is
    // being updated, is fatal.
    template <class G, class F>
    decltype(auto) update_global(F&& f);
    template <class G>
    std::optional<G> remove_global();
    // Calls `f(App&)` each time the global of type G is set, updated or removed.
    template <class G, class F>
    Subscription observe_global(F f) {
        return global_observers_.insert(typeid(G), [f = std::move(f)](App& app) mutable {
            f(app);
            return true;
        });
    }

    // Opens a window and runs `build_root(Window&, App&)` as an update, which sets its root
    // view. Requires an App made with a Platform.
    [[nodiscard]] std::expected<WindowId, OpenWindowError> open_window(
        const WindowOptions& options, const std::function<void(Window&, App&)>& build_root);
    // The open windows, in the order they were opened.
    std::vector<WindowId> windows() const;
    std::optional<WindowId> active_window() const;
    // Runs the platform's event loop until `quit` or `restart`.
    void run();
    void quit();
    // Quits, then starts the restart program (this program's file unless one was set) with the
    // same arguments.
    void restart();
    // The program that restart starts, such as an update's newly installed file.
    void set_restart_program(std::string path) { restart_program_ = std::move(path); }
    const std::string& restart_program() const { return restart_program_; }
    // Calls `f(WindowId, App&)`, as an update, each time a window has closed; the window has
    // left the list by then.
    template <class F>
    Subscription on_window_closed(F f) {
        return window_closed_observers_.insert(kAllWindows,
                                               [f = std::move(f)](WindowId id, App& app) mutable {
                                                   f(id, app);
                                                   return true;
                                               });
    }

    // Appends `bindings` to the keymap that every window's keystrokes run through.
    void bind_keys(std::vector<KeyBinding> bindings);
    const Keymap& keymap() const { return *keymap_; }
    // App-level listeners, the outermost of every dispatch; `callback` is called as
    // callback(const A&, DispatchContext&).
    template <class A, class F>
    void on_action(F callback) {
        action_listeners_.on<A>(std::move(callback));
    }
    // Runs `action` along the active window's focus path, or only to the app's listeners when
    // no window is active; true when a listener took it.
    bool dispatch_action(const Action& action);

    // Windows, as the window layer's lookup finds them.
    void set_window_lookup(WindowLookup lookup) { window_lookup_ = std::move(lookup); }
    Window* find_window(WindowId id) const { return window_lookup_ ? window_lookup_(id) : nullptr; }
    // Runs `f(Window&, App&)` as an update, or answers "window not found".
    template <class F>
    auto update_window(WindowId id, F&& f)
        -> std::expected<std::invoke_result_t<F&, Window&, App&>, WindowError>;

    // Spawns `make(AsyncApp)` (a callable answering a Task) on the foreground executor.
    template <class F>
    auto spawn(F make) {
        return foreground_->spawn(
            [make = std::move(make), cx = to_async()]() mutable { return make(cx); });
    }
    AsyncApp to_async() const { return AsyncApp(self_); }
    ForegroundExecutor& foreground() { return *foreground_; }
    BackgroundExecutor& background() { return *background_; }
    PlatformDispatcher& dispatcher() const { return dispatcher_; }
    // The platform of an App made with one (its clipboard, say); null otherwise.
    Platform* platform() const { return platform_; }

    // Holds the application inside an update for its lifetime; effects run when the
    // outermost one ends. Entity and global updates use it; so may the platform's callbacks.
    class UpdateScope {
    public:
        explicit UpdateScope(App& app) : app_(app) {
            if (app_.update_depth_++ == 0 && !app_.dispatcher_.is_main_thread()) {
                fatal("the application was used off the main thread");
            }
        }
        ~UpdateScope() {
            if (--app_.update_depth_ == 0) app_.flush_effects();
        }
        UpdateScope(const UpdateScope&) = delete;
        UpdateScope& operator=(const UpdateScope&) = delete;

    private:
        App& app_;
    };

    // For Context<T>: event subscriptions with the raw callback, which answers false once its
    // subscriber is gone.
    template <class Event, class E, class F>
    Subscription subscribe_event(const Entity<E>& emitter, F f);
    template <class E, class F>
    Subscription observe_entity(const Entity<E>& entity, F f);
    template <class Event>
    void emit(EntityId emitter, Event event) {
        effects_.push_back(
            EmitEffect{{emitter, typeid(Event)}, std::make_shared<const Event>(std::move(event))});
    }
    // For Context<T>: a global observer with the raw callback.
    template <class G, class F>
    Subscription observe_global_raw(F f) {
        return global_observers_.insert(typeid(G), std::move(f));
    }

private:
    struct NotifyEffect {
        EntityId entity;
    };
    struct EmitEffect {
        detail::EventKey key;
        std::shared_ptr<const void> event;
    };
    struct DeferEffect {
        std::function<void(App&)> call;
    };
    struct GlobalEffect {
        std::type_index type;
    };
    using Effect = std::variant<NotifyEffect, EmitEffect, DeferEffect, GlobalEffect>;

    void flush_effects();
    void run_effect(Effect& effect);
    detail::GlobalBox* find_global(std::type_index type);

    PlatformDispatcher& dispatcher_;
    size_t update_depth_ = 0;
    bool flushing_ = false;
    uint64_t next_entity_id_ = 1;
    std::deque<Effect> effects_;
    detail::SubscriberSet<EntityId, std::function<bool(App&)>> observers_;
    detail::SubscriberSet<detail::EventKey, std::function<bool(const void*, App&)>,
                          detail::EventKeyHash>
        event_handlers_;
    detail::SubscriberSet<std::type_index, std::function<bool(App&)>> global_observers_;
    std::unordered_map<std::type_index, std::unique_ptr<detail::GlobalBox>> globals_;
    WindowLookup window_lookup_;
    std::shared_ptr<App*> self_;
    Platform* platform_ = nullptr;
    std::string restart_program_;
    std::unique_ptr<Keymap> keymap_;
    ActionListeners action_listeners_;
    std::vector<std::unique_ptr<Window>> windows_;
    // One key: every observer hears of every window.
    static constexpr int kAllWindows = 0;
    detail::SubscriberSet<int, std::function<bool(WindowId, App&)>> window_closed_observers_;
    // Closed, but possibly still inside one of their own calls.
    std::vector<std::unique_ptr<Window>> closed_windows_;
    // Last, so that tasks end before what they might reach.
    std::unique_ptr<BackgroundExecutor> background_;
    std::unique_ptr<ForegroundExecutor> foreground_;
};

template <class T, class Build>
Entity<T> App::new_entity(Build&& build) {
    UpdateScope scope(*this);
    auto state = std::make_shared<detail::EntityState<T>>(EntityId{next_entity_id_++});
    Entity<T> entity(state);
    Context<T> cx(*this, entity);
    state->value.emplace(build(cx));
    state->leased = false;
    return entity;
}

template <class G>
void App::set_global(G value) {
    UpdateScope scope(*this);
    auto& slot = globals_[typeid(G)];
    if (slot && slot->leased) fatal("a global was replaced inside its own update");
    slot = std::make_unique<detail::TypedGlobal<G>>(std::move(value));
    effects_.push_back(GlobalEffect{typeid(G)});
}

template <class G>
G& App::global() {
    auto* found = try_global<G>();
    if (!found) fatal("a global was read before it was set");
    return *found;
}

template <class G>
G* App::try_global() {
    auto* box = find_global(typeid(G));
    return box ? &static_cast<detail::TypedGlobal<G>*>(box)->value : nullptr;
}

template <class G, class F>
decltype(auto) App::update_global(F&& f) {
    auto* box = find_global(typeid(G));
    if (!box) fatal("a global was updated before it was set");
    if (box->leased) fatal("a global was updated inside its own update");
    UpdateScope scope(*this);
    effects_.push_back(GlobalEffect{typeid(G)});
    struct Lease {
        detail::GlobalBox& box;
        explicit Lease(detail::GlobalBox& box) : box(box) { box.leased = true; }
        ~Lease() { box.leased = false; }
    } lease(*box);
    return f(static_cast<detail::TypedGlobal<G>*>(box)->value, *this);
}

template <class G>
std::optional<G> App::remove_global() {
    auto found = globals_.find(typeid(G));
    if (found == globals_.end()) return std::nullopt;
    if (found->second->leased) fatal("a global was removed inside its own update");
    UpdateScope scope(*this);
    auto box = std::move(found->second);
    globals_.erase(found);
    effects_.push_back(GlobalEffect{typeid(G)});
    return std::move(static_cast<detail::TypedGlobal<G>*>(box.get())->value);
}

template <class F>
auto App::update_window(WindowId id, F&& f)
    -> std::expected<std::invoke_result_t<F&, Window&, App&>, WindowError> {
    Window* window = find_window(id);
    if (!window) return std::unexpected(WindowError(WindowError::Kind::NotFound));
    UpdateScope scope(*this);
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Window&, App&>>) {
        f(*window, *this);
        return {};
    } else {
        return f(*window, *this);
    }
}

template <class Event, class E, class F>
Subscription App::subscribe_event(const Entity<E>& emitter, F f) {
    return event_handlers_.insert(
        detail::EventKey{emitter.id(), typeid(Event)},
        [weak = emitter.downgrade(), f = std::move(f)](const void* event, App& app) mutable {
            auto from = weak.upgrade();
            return from && f(*from, *static_cast<const Event*>(event), app);
        });
}

template <class E, class F>
Subscription App::observe_entity(const Entity<E>& entity, F f) {
    return observers_.insert(entity.id(),
                             [weak = entity.downgrade(), f = std::move(f)](App& app) mutable {
                                 auto from = weak.upgrade();
                                 return from && f(*from, app);
                             });
}

}  // namespace ui

#include "ui/core/context.h"
