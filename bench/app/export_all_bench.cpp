// Export All of a 10,000-word document with ten choice points of two takes: 1,024 Markdown
// files written by four workers in waves, from the start of the run to its summary. The main
// thread only hands out waves; the longest stretch it spends in one turn of its loop is reported
// as longest_turn_ms, which bounds how long a frame could wait.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/export_pane/export_run.h"
#include "tests/core/doc_builders.h"
#include "ui/core/manual_dispatcher.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft::core::test;
using penloft::app::export_pane::ExportPane;

// A hundred paragraphs of a hundred words; every tenth holds a choice point of two takes.
penloft::core::Document ten_thousand_words() {
    std::vector<penloft::core::DocNode> children;
    uint64_t next = 10;
    for (int p = 0; p < 100; ++p) {
        children.push_back(para(next++));
        std::string words;
        for (int w = 0; w < (p % 10 == 0 ? 96 : 100); ++w) words += (w ? " word" : "Word") + std::to_string(w % 10);
        children.push_back(text(next++, words + " "));
        if (p % 10 == 0) {
            const uint64_t alternative = next++;
            const uint64_t first = next++;
            const uint64_t second = next++;
            children.push_back(alt(alternative, {text(first, "one two"), text(second, "three four")}));
        }
    }
    return document(seq(1, std::move(children)));
}

void BM_ExportAllMarkdown(benchmark::State& state) {
    ui::ManualDispatcher dispatcher;
    ui::App app(dispatcher, 4);
    const auto view = app.new_entity<penloft::canvas::document::DocumentView>(
        [&](ui::Context<penloft::canvas::document::DocumentView>& cx) {
            return penloft::canvas::document::DocumentView(
                penloft::core::Session::from_document(ten_thousand_words()),
                penloft::canvas::ElementStyle(), cx);
        });
    const fs::path base = fs::temp_directory_path() / ("penloft-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(base);
    const auto pane = app.new_entity<ExportPane>(
        [&](ui::Context<ExportPane>& cx) { return ExportPane(view, 4, std::nullopt, true, cx); });
    pane.update(app, [&](ExportPane& p, ui::Context<ExportPane>& cx) { p.prepare(base, "Bench", cx); });
    if (pane.read(app).file_count() != mpz_class(1024)) {
        state.SkipWithError("the document does not give 1,024 versions");
        return;
    }
    double longest_turn = 0;
    for (auto _ : state) {
        pane.update(app, [&](ExportPane& p, ui::Context<ExportPane>& cx) {
            penloft::app::export_pane::export_files(p, penloft::core::Ulid{1ULL << 16, 0}, cx);
        });
        while (pane.read(app).is_running()) {
            const auto turn = std::chrono::steady_clock::now();
            dispatcher.run_until_idle();
            longest_turn = std::max(longest_turn, std::chrono::duration<double, std::milli>(
                                                      std::chrono::steady_clock::now() - turn)
                                                      .count());
            // As an idle loop would, between frames.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.PauseTiming();
        fs::remove_all(base);
        fs::create_directories(base);
        state.ResumeTiming();
    }
    state.counters["longest_turn_ms"] = longest_turn;
    state.counters["files"] = 1024;
    fs::remove_all(base);
}
BENCHMARK(BM_ExportAllMarkdown)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace PENLOFT_FILE_LOCAL
