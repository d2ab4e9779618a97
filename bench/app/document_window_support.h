// What the benchmarks of a document window share: the Qt platform they draw through (offscreen
// unless QT_QPA_PLATFORM says otherwise), made once per process, and a document of 100,000 words
// written to a file for the window to open.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/shared/document/open_document.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"

namespace penloft::bench {

inline ui::Platform& window_platform() {
    static char program_name[] = "app_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    // Kept to the end of the program: Qt's own clean-up at exit outlives a destroyed platform.
    static ui::Platform* const made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return ui::backend_qt::make_qt_platform(argument_count, arguments, {}).release();
    }();
    return *made;
}

// 1,000 paragraphs of 100 words in the temporary folder under `file_name`; with `headings`, a
// Markdown heading before every 20th.
inline std::filesystem::path written_words(std::string_view file_name, bool headings) {
    static const char* const words[] = {"orchard", "ladder", "fruit", "summer", "nobody", "trees",
                                        "the", "and", "long", "after", "came", "pick"};
    const std::filesystem::path path = std::filesystem::temp_directory_path() / file_name;
    std::ofstream out(path);
    for (uint64_t p = 0; p < 1000; ++p) {
        if (headings && p % 20 == 0) out << "# Chapter " << p / 20 + 1 << "\n\n";
        for (int w = 0; w < 100; ++w) {
            if (w > 0) out << ' ';
            out << words[(p * 7 + uint64_t(w) * 3) % 12];
        }
        out << (headings ? ".\n\n" : "\n\n");
    }
    return path;
}

// An application with one document window on `written_words(file_name, headings)`. The window's
// handles are declared after the application, so that they die first.
struct WordsWindow {
    std::unique_ptr<ui::App> app;
    std::optional<app::shell::DocumentWindow> opened;
};

// None, after skipping `state` with the reason, when the document or its window does not open.
template <class State>
std::optional<WordsWindow> open_words_window(State& state, std::string_view file_name, bool headings) {
    const std::filesystem::path path = written_words(file_name, headings);
    auto document = shared::document::OpenDocument::open(path);
    std::filesystem::remove(path);
    if (!document) {
        state.SkipWithError("the document did not open");
        return std::nullopt;
    }
    WordsWindow made{std::make_unique<ui::App>(window_platform(), 1), std::nullopt};
    ui::init(*made.app);
    // The program's keys, so that a key posted to the window does what it does for the writer.
    made.app->bind_keys(app::keymap::application_bindings());
    auto opened = app::shell::open_document_window(
        *made.app, std::move(*document), app::shell::Opening{.notice = {}, .scripted = true, .checker = {}});
    if (!opened) {
        state.SkipWithError("no window");
        return std::nullopt;
    }
    made.opened.emplace(std::move(*opened));
    return made;
}

}  // namespace penloft::bench
