// Relaying one typed character from one window to two others on a 100,000-word document: per
// receiver, an export of the updates it lacks and their import into its session.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "penloft/app/sharing/exchange.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/manual_dispatcher.h"
#include "vorn/doc/export.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::app::sharing::Exchange;
using penloft::app::sharing::ExchangeView;

// Puts three windows on one Exchange and feeds it a keystroke per iteration. The first session is
// built from generated paragraphs and the other two are opened from its snapshot, so all start
// from the same content. The views are registered once, before the loop. Each iteration then edits
// the first session directly, reports its view as changed, and reports back every receiver whose
// refresh() raised its flag.
class BenchView final : public ExchangeView {
public:
    BenchView(penloft::core::Session session, penloft::core::History history)
        : session_(std::move(session)), history_(std::move(history)) {}
    penloft::core::Session& session() override { return session_; }
    const penloft::core::History* window_history() const override { return &history_; }
    // Nothing is drawn here: the flag tells the benchmark loop that this view has a change to
    // report to the exchange.
    void refresh() override { changed = true; }
    void set_remote_cursor(const std::string&, const penloft::core::NodeCursor&) override {}
    void remove_remote_cursor(const std::string&) override {}
    std::optional<std::expected<std::filesystem::path, std::error_code>> keep_file() override {
        return std::nullopt;
    }

    bool changed = false;

private:
    penloft::core::Session session_;
    penloft::core::History history_;
};

// The words of a paragraph are numbered by w % 10, so each one runs "Word0 word1 ... word9 word0"
// and ends in "word9".
penloft::core::Document hundred_thousand_words() {
    std::vector<std::string> paragraphs;
    for (int p = 0; p < 1000; ++p) {
        std::string text;
        for (int w = 0; w < 100; ++w) text += (w ? " word" : "Word") + std::to_string(w % 10);
        paragraphs.push_back(std::move(text));
    }
    return penloft::shared::fixture::document_from_paragraphs(paragraphs);
}

void BM_RelayTypedCharacterToTwoWindows(benchmark::State& state) {
    ui::ManualDispatcher dispatcher;
    ui::App app(dispatcher, 1);
    const auto history = penloft::core::History::create();
    auto first = penloft::core::Session::from_document(hundred_thousand_words());
    // Exported while `first` still holds its session, which is moved into a view right below.
    const auto snapshot = *vorn::export_(first.peer().doc(), vorn::ExportMode::snapshot());
    std::vector<std::shared_ptr<BenchView>> views;
    views.push_back(std::make_shared<BenchView>(std::move(first), history));
    for (int i = 0; i < 2; ++i) {
        auto opened = penloft::core::Session::open(snapshot, std::nullopt, std::nullopt, std::nullopt);
        views.push_back(std::make_shared<BenchView>(std::move(*opened), history));
    }
    auto exchange = app.new_entity<Exchange>(
        [](ui::Context<Exchange>&) { return Exchange([](std::string_view) {}); });
    for (size_t i = 0; i < views.size(); ++i) {
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) {
            x.add_window(ui::EntityId{i + 1}, views[i]);
        });
    }
    // Computed once, so every "x" goes in at the same offset while the document grows by one
    // character per iteration.
    const uint64_t middle = views[0]->session().projection()->len / 2;
    for (auto _ : state) {
        // The edit itself stays outside the timing, which leaves only the relay to be measured.
        state.PauseTiming();
        (void)views[0]->session().insert_text(middle, middle, "x");
        state.ResumeTiming();
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) {
            x.on_view_changed(views[0], cx);
            // The receivers report their own change, which finds nothing more to send.
            for (size_t i = 1; i < views.size(); ++i) {
                // Reading the flag also clears it, so a receiver is reported once per refresh and
                // not again in the next iteration.
                if (std::exchange(views[i]->changed, false)) x.on_view_changed(views[i], cx);
            }
        });
    }
}
BENCHMARK(BM_RelayTypedCharacterToTwoWindows)->Unit(benchmark::kMillisecond);

}  // namespace
