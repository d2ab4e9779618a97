// Spelling while typing in a document of 100,000 words (1,000 paragraphs of 100, one word in
// twenty misspelt), with the hunspell checker answering from its worker, drawn offscreen through
// the Qt backend:
// - TypingAtTheEnd: 1,000 characters typed at the end of the document, each the view's text
//   input and the frame after it, with the sweep and the late answers running between keys as
//   the event loop lets them; p50, p99 and max in milliseconds of wall time, and p50 and p99 of
//   the main thread's processor time (which a loaded machine does not inflate). The argument
//   turns spelling on (1) or off (0), for comparison.
// - SweepSteps: the sweep over the whole document, step after step; each step is the time it
//   holds the main thread (p50, p99, max), and so is filing the answers it waited for
//   (apply_max_ms).
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/spelling/hunspell_checker.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

using Clock = std::chrono::steady_clock;
using penloft::canvas::document::DocumentView;

constexpr ui::Size kViewport{1000, 800};

std::vector<std::string> paragraphs() {
    static const char* const words[] = {"orchard", "ladder", "fruit", "summer", "nobody", "trees",
                                        "the",     "and",    "long",  "after",  "came",   "pick",
                                        "wall",    "leaned", "apples", "basket", "evening", "light",
                                        "teh"};
    std::vector<std::string> out;
    for (uint64_t p = 0; p < 1000; ++p) {
        std::string text;
        for (uint64_t w = 0; w < 100; ++w) {
            if (w > 0) text += ' ';
            // Every twentieth word is the misspelt one.
            text += (p + w) % 20 == 0 ? "teh" : words[(p * 7 + w * 3) % 18];
        }
        out.push_back(std::move(text));
    }
    return out;
}

ui::Platform& platform() {
    static char program_name[] = "canvas_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    static const auto made = ui::backend_qt::make_qt_platform(argument_count, arguments, {});
    return *made;
}

double percentile(std::vector<double> times, size_t per_hundred) {
    if (times.empty()) return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, times.size() * per_hundred / 100)];
}

// The main thread's processor time.
double thread_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A window whose root is a document view over the long document, with the hunspell checker.
struct Bench {
    std::unique_ptr<ui::App> app;
    std::optional<ui::Entity<DocumentView>> view;
    ui::Window* window = nullptr;
    std::filesystem::path words_folder =
        std::filesystem::temp_directory_path() / ("penloft-spelling-bench-" + std::to_string(::getpid()));

    // Runs `f(DocumentView&, Context&)` as an update of the view.
    template <class F>
    decltype(auto) update(F f) {
        return view->update(*app, [&](DocumentView& v, ui::Context<DocumentView>& cx) { return f(v, cx); });
    }

    ~Bench() {
        view.reset();
        app.reset();
        std::filesystem::remove_all(words_folder);
    }

    bool open(const std::vector<std::string>& text, std::string& error) {
        auto dictionary = penloft::canvas::find_dictionary("en_US", penloft::canvas::dictionary_folders(""));
        if (!dictionary) {
            error = dictionary.error().message();
            return false;
        }
        app = std::make_unique<ui::App>(platform(), 1);
        ui::init(*app);
        const auto document = penloft::shared::fixture::document_from_paragraphs(text);
        auto opened = app->open_window(
            ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kViewport},
                              .title = "bench",
                              .app_id = "penloft",
                              .show = false,
                              .focus = false},
            [&](ui::Window& w, ui::App& cx) {
                view = cx.new_entity<DocumentView>([&](ui::Context<DocumentView>& vcx) {
                    return DocumentView(penloft::core::Session::from_document(document),
                                        penloft::canvas::ElementStyle(), vcx);
                });
                w.set_root(*view);
            });
        if (!opened) {
            error = "no display";
            return false;
        }
        window = app->find_window(*opened);
        update([&](DocumentView& v, ui::Context<DocumentView>& cx) {
            v.set_checker(std::make_shared<penloft::canvas::HunspellChecker>(*dictionary, words_folder), cx);
            v.move_to_document_edge(true, false, cx);
        });
        window->draw();
        return true;
    }
};

void BM_TypingAtTheEnd(benchmark::State& state) {
    const auto text = paragraphs();
    static const std::string typed = "and the ladder leaned agianst teh wall ";
    for (auto _ : state) {
        state.PauseTiming();
        Bench bench;
        std::string error;
        if (!bench.open(text, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        // The first sweep gets going before the first key, as it would while the writer reads.
        ui::backend_qt::process_events_for(std::chrono::milliseconds(100));
        bench.update([&](DocumentView& v, ui::Context<DocumentView>& cx) { v.set_spelling(state.range(0) == 1, cx); });
        std::vector<double> times;
        std::vector<double> processor;
        for (size_t i = 0; i < 1000; ++i) {
            const std::string key(1, typed[i % typed.size()]);
            const double processor_start = thread_milliseconds();
            const auto start = Clock::now();
            bench.update([&](DocumentView& v, ui::Context<DocumentView>& cx) { v.type_text(std::nullopt, key, cx); });
            bench.window->draw();
            times.push_back(milliseconds_since(start));
            processor.push_back(thread_milliseconds() - processor_start);
            // Between keys, as between a typist's, the loop runs the sweep and the answers.
            ui::backend_qt::process_events_for(std::chrono::milliseconds(4));
        }
        state.counters["p50_ms"] = percentile(times, 50);
        state.counters["p99_ms"] = percentile(times, 99);
        state.counters["max_ms"] = percentile(times, 100);
        state.counters["cpu_p50_ms"] = percentile(processor, 50);
        state.counters["cpu_p99_ms"] = percentile(processor, 99);
        state.counters["sweeping_at_end"] = bench.update([](DocumentView& v, auto&) { return v.sweeping(); });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypingAtTheEnd)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// Every answer of `queue`, waiting for the worker.
std::vector<penloft::canvas::Answer> wait_for(penloft::canvas::AnswerQueue queue) {
    std::vector<penloft::canvas::Answer> answers;
    for (auto& [pending, key] : queue) {
        for (;;) {
            if (auto received = pending.try_receive()) {
                answers.push_back({key, *received ? std::move(**received) : penloft::canvas::SpellRanges{}, !*received});
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return answers;
}

void BM_SweepSteps(benchmark::State& state) {
    const auto text = paragraphs();
    for (auto _ : state) {
        state.PauseTiming();
        Bench bench;
        std::string error;
        if (!bench.open(text, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> times;
        std::vector<double> applying;
        uint64_t sent = 0;
        for (bool due = true; due;) {
            const auto start = Clock::now();
            auto step = bench.update([](DocumentView& v, ui::Context<DocumentView>& cx) { return v.sweep_step(cx); });
            times.push_back(milliseconds_since(start));
            sent += step.sent;
            due = step.due;
            auto answers = wait_for(std::move(step.queue));
            const auto applied = Clock::now();
            bench.update([&](DocumentView& v, ui::Context<DocumentView>& cx) {
                v.apply_spelling_answers(std::move(answers), cx);
            });
            applying.push_back(milliseconds_since(applied));
        }
        state.counters["steps"] = double(times.size());
        state.counters["blocks_sent"] = double(sent);
        state.counters["p50_ms"] = percentile(times, 50);
        state.counters["p99_ms"] = percentile(times, 99);
        state.counters["max_ms"] = percentile(times, 100);
        state.counters["apply_max_ms"] = percentile(applying, 100);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SweepSteps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
