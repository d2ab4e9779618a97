/*
 * Lays marks on words of one known paragraph by selecting them and pressing keys, then describes
 * how those words were drawn. A first pass over kRows applies the marks and checks the selection
 * for them; after a settle, a second pass looks the same words up in the block's text runs. Both
 * passes get their offsets from word_range, which works on the constant text, so the step relies
 * on the marks leaving the characters as they are.
 */
#include "penloft/app/tour/steps/marked_words.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fmt/ranges.h>

#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/steps/the_clipboard.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/app.h"

namespace penloft::app::tour::marked_words {
namespace {

using penloft::canvas::document::DocumentView;

// One text node of plain ASCII, so that its bytes and characters agree.
constexpr std::string_view kParagraph =
    "Some words are emphasised, some strong, some both at once, some underlined, some struck "
    "out, and one underlined word is speled wrong.";

struct MarkKey {
    core::Mark mark;
    std::string_view chord;
};

constexpr MarkKey kEmphasis{core::Mark::Emphasis, "secondary-i"};
constexpr MarkKey kStrong{core::Mark::Strong, "secondary-b"};
constexpr MarkKey kUnderline{core::Mark::Underline, "secondary-u"};
constexpr MarkKey kDeleted{core::Mark::Deleted, "secondary-shift-x"};

struct Row {
    std::string_view word;
    MarkKey key;
};

// A word that takes two marks has two rows; "underlined," keeps its comma, so the later
// "underlined word" is never the one selected.
constexpr std::array<Row, 7> kRows{{
    {"emphasised", kEmphasis},
    {"strong", kStrong},
    {"both at once", kEmphasis},
    {"both at once", kStrong},
    {"underlined,", kUnderline},
    {"struck out", kDeleted},
    {"speled", kUnderline},
}};

// Finds the first occurrence, as a half-open range: "emphasised" gives 15 and 25. The offsets
// serve both as characters for the selection and as bytes for the runs, which holds because the
// paragraph is ASCII. A word that is missing is a mistake in kRows, hence the fatal.
std::pair<uint64_t, uint64_t> word_range(std::string_view word) {
    const size_t at = kParagraph.find(word);
    if (at == std::string_view::npos) penloft::fatal("the words are in the paragraph");
    return {at, at + word.size()};
}

}  // namespace

std::string drawn_as(std::span<const ui::TextRun> runs, std::pair<uint64_t, uint64_t> word) {
    std::vector<const ui::TextRun*> over;
    uint64_t at = 0;
    for (const auto& run : runs) {
        // Half-open overlap test, with `at` as the run's first byte. For the word 15..25 and runs
        // of 15, 10 and 7 bytes, the first ends at 15 and the third begins at 25, so just the
        // second is taken.
        if (at < word.second && word.first < at + run.len) over.push_back(&run);
        at += run.len;
    }
    const auto all = [&](auto carries) { return std::all_of(over.begin(), over.end(), carries); };
    std::vector<std::string_view> styles;
    if (all([](const ui::TextRun* r) { return r->font.style == ui::FontStyle::Italic; }))
        styles.push_back("italic");
    // Compared exactly, so a weight such as 600 is not called bold.
    if (all([](const ui::TextRun* r) { return r->font.weight == 700.0f; }))
        styles.push_back("bold");
    if (all([](const ui::TextRun* r) { return r->underline.has_value(); }))
        styles.push_back("underlined");
    if (all([](const ui::TextRun* r) { return r->strikethrough.has_value(); }))
        styles.push_back("struck through");
    if (styles.empty()) styles.push_back("plain");
    return fmt::format("{} over {} run(s)", fmt::join(styles, ", "), over.size());
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto opened =
        co_await files::open_fixture(shared::fixture::text_node(std::string(kParagraph)), "marks", r);
    if (!opened) co_return;
    ui::App& app = r.app.app();

    for (const Row& row : kRows) {
        const auto [start, end] = word_range(row.word);
        canvas::select(opened->view, app, start, end);
        input::press(r.window, r.app, row.key.chord);
        // Read straight after the press with no settle between, so this relies on the key being
        // handled before input::press returns, with the word still selected.
        const auto marks = the_clipboard::selection_marks(opened->view.read(app));
        if (std::find(marks.begin(), marks.end(), row.key.mark) == marks.end()) {
            report::line("marks", "{} on {} was refused", core::style_key(row.key.mark),
                         report::quoted(row.word));
        }
    }
    // Drops the last selection before the paragraph is drawn, described and captured.
    canvas::caret_to(opened->view, app, 0);
    co_await pacing::settle(r.pace, r.window, r.app);

    const DocumentView& view = opened->view.read(app);
    const bool drawn = !view.geometry_cell()->main_blocks().empty();
    // The fixture is a single text node, so block 0 starts at the paragraph's first byte and the
    // word ranges need no shift.
    const auto runs = view.block_runs(0, {}, 0).value_or(std::vector<ui::TextRun>{});
    std::vector<std::string_view> described;
    for (const Row& row : kRows) {
        // "both at once" has two rows, one per mark, but is described once: seven rows give six
        // lines.
        if (std::find(described.begin(), described.end(), row.word) != described.end()) continue;
        described.push_back(row.word);
        report::line("marks", "{} is set {}", report::quoted(row.word),
                     drawn ? drawn_as(runs, word_range(row.word))
                           : std::string("in no run: the paragraph was not drawn"));
    }
    report::line("marks", "{} misspelled words drawn with a wave",
                 view.geometry_cell()->wave_rects.size());

    co_await pacing::shot("a paragraph with every mark", r.shots, r.app);
    // Awaited before the file is removed, since the round trip goes on using the opened view.
    co_await the_clipboard::run(r, opened->view, kParagraph.size());
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::marked_words
