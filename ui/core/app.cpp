/*
 * Queues what updates cause and delivers it once the outermost update has ended. Calls such as
 * defer and notify append an effect inside an UpdateScope; when the last scope closes,
 * flush_effects drains the queue and run_effect hands each effect to its subscribers or call.
 * Teardown and the lookups behind AsyncApp sit here too.
 */
#include "ui/core/app.h"

#include "ui/input/keymap.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace ui {

App::App(PlatformDispatcher& dispatcher, size_t background_threads)
    : dispatcher_(dispatcher),
      self_(std::make_shared<App*>(this)),
      keymap_(std::make_unique<Keymap>()),
      background_(std::make_unique<BackgroundExecutor>(dispatcher, background_threads)),
      foreground_(std::make_unique<ForegroundExecutor>(dispatcher)) {}

App::~App() {
    // Windows before the rest, as their callbacks reach it; the platform may keep them open.
    if (platform_) platform_->set_window_closed_callback({});
    windows_.clear();
    closed_windows_.clear();
    // Tasks first: their frames may hold entities, whose release may still reach globals and
    // subscriptions.
    foreground_.reset();
    background_.reset();
    globals_.clear();
    effects_.clear();
}

void App::defer(std::function<void(App&)> f) {
    // The scope must cover the push: with no update running, its end is what flushes the queue, so
    // `f` has run before defer returns.
    UpdateScope scope(*this);
    effects_.push_back(DeferEffect{std::move(f)});
}

void App::notify(EntityId id) {
    UpdateScope scope(*this);
    effects_.push_back(NotifyEffect{id});
}

void App::flush_effects() {
    // Callbacks open scopes of their own, whose ends come back here; returning leaves their
    // effects to the loop below. With A and B queued, a C queued by A runs after B.
    if (flushing_) return;
    flushing_ = true;
    while (!effects_.empty()) {
        auto effect = std::move(effects_.front());
        effects_.pop_front();
        run_effect(effect);
    }
    flushing_ = false;
}

void App::run_effect(Effect& effect) {
    if (auto* notify = std::get_if<NotifyEffect>(&effect)) {
        observers_.for_each(notify->entity, [this](auto& observer) { return observer(*this); });
    } else if (auto* emit = std::get_if<EmitEffect>(&effect)) {
        event_handlers_.for_each(
            emit->key, [this, emit](auto& handler) { return handler(emit->event.get(), *this); });
    } else if (auto* deferred = std::get_if<DeferEffect>(&effect)) {
        deferred->call(*this);
    } else if (auto* global = std::get_if<GlobalEffect>(&effect)) {
        global_observers_.for_each(global->type,
                                   [this](auto& observer) { return observer(*this); });
    }
}

detail::GlobalBox* App::find_global(std::type_index type) {
    auto found = globals_.find(type);
    return found == globals_.end() ? nullptr : found->second.get();
}

App& AsyncApp::app() const {
    auto app = app_.lock();
    // The lock guards only the stored pointer and ends on return, so the reference does not keep
    // the application alive.
    if (!app) fatal("the application was used after it was gone");
    return **app;
}

ForegroundExecutor& AsyncApp::foreground() const {
    return app().foreground();
}
BackgroundExecutor& AsyncApp::background() const {
    return app().background();
}

}  // namespace ui
