// The outline pane after one typed character in a document of about 100,000 words: the view
// takes the keystroke and refreshes, and the pane brings its rows' texts and its tree up to
// date in place. Timed with and without a pane over the view, so that the pane's share is the
// difference; a full rebuild of its rows is timed beside them.
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>

#include "../core/long_document.h"
#include "penloft/app/outline/outline.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::app::outline::Outline;
using penloft::canvas::document::DocumentView;

ui::Platform& platform() {
    static char program_name[] = "app_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    // Kept to the end of the program: Qt's own clean-up at exit outlives a destroyed platform.
    static ui::Platform* const made =
        ui::backend_qt::make_qt_platform(argument_count, arguments, {}).release();
    return *made;
}

struct Typing {
    std::unique_ptr<ui::App> app;
    std::optional<ui::Entity<DocumentView>> view;
    std::optional<ui::Entity<Outline>> pane;

    Typing(int paragraphs, bool with_pane) : app(std::make_unique<ui::App>(platform(), 1)) {
        ui::init(*app);
        const penloft::core::Document document = penloft::core::bench::long_document(paragraphs);
        view = app->new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(penloft::core::Session::from_document(document),
                                penloft::canvas::ElementStyle(), cx);
        });
        if (with_pane) pane = Outline::create(*view, document, *app);
        // The caret in a paragraph in the middle.
        view->update(*app, [](DocumentView& shown, ui::Context<DocumentView>& cx) {
            shown.move_caret_to(shown.shown()->text.size() / 2, true, false, false, cx);
        });
    }
    ~Typing() {
        pane.reset();
        view.reset();
        app.reset();
    }
    void type() {
        view->update(*app, [](DocumentView& shown, ui::Context<DocumentView>& cx) {
            shown.type_text(std::nullopt, "x", cx);
        });
    }
};

void BM_TypedCharacter(benchmark::State& state) {
    const bool with_pane = state.range(1) != 0;
    Typing typing(static_cast<int>(state.range(0)), with_pane);
    for (auto _ : state) typing.type();
    if (with_pane) {
        state.counters["rows"] = static_cast<double>(typing.pane->read(*typing.app).rows()->size());
    }
}
BENCHMARK(BM_TypedCharacter)
    ->ArgNames({"paragraphs", "pane"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_OutlineFullRefresh(benchmark::State& state) {
    Typing typing(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        typing.pane->update(*typing.app, [](Outline& pane, ui::Context<Outline>& cx) {
            pane.refresh_rows(cx);
        });
    }
}
BENCHMARK(BM_OutlineFullRefresh)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
