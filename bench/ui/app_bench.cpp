// 100,000 entity updates, each emitting an event that one subscriber receives after the update,
// and notifying one observer: once over 100,000 entities, once over a single entity.
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace PENLOFT_FILE_LOCAL {

// Times how the app delivers events and notifications when 100,000 updates are spread over as many
// entities or all fall on one. The setup pairs a Model with a Subscriber made by subscribe_to, and
// each timed pass calls bump, whose event and notification reach the subscriber's two callbacks
// and add to seen. Both benchmarks do kUpdates updates an iteration, so their item rates compare
// directly.
constexpr int kUpdates = 100'000;

struct Tick {
    int value;
};

struct Model : ui::EventEmitter<Tick> {
    int value = 0;
};

struct Subscriber {
    // Events add the model's value and notifications add one, so a single model's first 100,000
    // events alone sum to 5,000,050,000, past 32 bits.
    long long seen = 0;
    // Both handles live in the entity whose state their callbacks change, so neither outlasts it.
    ui::Subscription events;
    ui::Subscription notifications;
};

ui::Entity<Subscriber> subscribe_to(ui::App& app, const ui::Entity<Model>& model) {
    return app.new_entity<Subscriber>([&](ui::Context<Subscriber>& cx) {
        Subscriber made;
        made.events =
            cx.subscribe<Tick>(model, [](Subscriber& self, auto&, const Tick& tick,
                                         ui::Context<Subscriber>&) { self.seen += tick.value; });
        made.notifications = cx.observe(
            model, [](Subscriber& self, auto&, ui::Context<Subscriber>&) { ++self.seen; });
        return made;
    });
}

void bump(ui::App& app, const ui::Entity<Model>& model) {
    model.update(app, [](Model& m, ui::Context<Model>& cx) {
        ++m.value;
        cx.emit(Tick{m.value});
        cx.notify();
    });
}

void BM_UpdatesOfManyEntitiesWithASubscriberEach(benchmark::State& state) {
    // Locals are destroyed in reverse order: the entity handles first, then the app, then the
    // dispatcher it was built on.
    ui::ManualDispatcher dispatcher;
    ui::App app(dispatcher, 1);
    std::vector<ui::Entity<Model>> models;
    std::vector<ui::Entity<Subscriber>> subscribers;
    models.reserve(kUpdates);
    subscribers.reserve(kUpdates);
    for (int i = 0; i < kUpdates; ++i) {
        models.push_back(app.new_entity<Model>([](ui::Context<Model>&) { return Model{}; }));
        subscribers.push_back(subscribe_to(app, models.back()));
    }
    for (auto _ : state) {
        for (const auto& model : models)
            bump(app, model);
    }
    benchmark::DoNotOptimize(subscribers.front().read(app).seen);
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_UpdatesOfManyEntitiesWithASubscriberEach)->Unit(benchmark::kMillisecond);

void BM_UpdatesOfOneEntityWithASubscriber(benchmark::State& state) {
    ui::ManualDispatcher dispatcher;
    ui::App app(dispatcher, 1);
    auto model = app.new_entity<Model>([](ui::Context<Model>&) { return Model{}; });
    auto subscriber = subscribe_to(app, model);
    for (auto _ : state) {
        for (int i = 0; i < kUpdates; ++i)
            bump(app, model);
    }
    benchmark::DoNotOptimize(subscriber.read(app).seen);
    state.SetItemsProcessed(state.iterations() * kUpdates);
}
BENCHMARK(BM_UpdatesOfOneEntityWithASubscriber)->Unit(benchmark::kMillisecond);

}  // namespace
