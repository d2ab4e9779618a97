/*
 * Drives copy, paste and undo by key presses and judges them from both ends: a copy by what the
 * clipboard provider and the framework's own reader return, a paste by what the document view
 * shows and which marks its session reports. The clipboard is read before the first key press and
 * written back after the last undo. Every key press is followed by a settle before its result is
 * read. Each paste is undone before the next one, so that the next paste point is taken from text
 * without the earlier paste.
 */
#include "penloft/app/tour/steps/the_clipboard.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/ranges.h>

#include "penloft/app/clipboard/platform_clipboard.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace penloft::app::tour::the_clipboard {
namespace {

using penloft::canvas::ClipboardContents;
using penloft::canvas::document::DocumentView;

// Fourteen characters: "From " fills offsets 0 to 4 and "elsewhere" 5 to 13, which is where the +5
// and +14 in run come from. The rich forms below spell the same words, so a change to one must be
// made to all three.
constexpr std::string_view kPasted = "From elsewhere";

// Each carries one rich form only, so the pasted mark can come from nowhere else.
struct Foreign {
    std::string_view label;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
};

std::array<Foreign, 2> foreign_clipboards() {
    return {{{"HTML", "<p>From <em>elsewhere</em></p>", std::nullopt},
             {"RTF", std::nullopt, "{\\rtf1\\ansi From {\\b elsewhere}\\par}"}}};
}

bool holds_anything(const ClipboardContents& contents) {
    return contents.text || contents.html || contents.rtf || contents.fragment;
}

// The framework's own view of the clipboard, beside the provider's; none when the app has no
// platform.
std::optional<ui::ClipboardItem> framework_item(ui::App& app) {
    if (app.platform() == nullptr) return std::nullopt;
    return app.platform()->read_clipboard({});
}

void print_copy(const ClipboardContents& copied, const std::optional<ui::ClipboardItem>& item) {
    // The space is part of the search: "{\i word" matches, a group that goes on as "{\i0" or
    // "{\i\b" does not.
    const bool rtf_italic =
        copied.rtf && std::string_view(*copied.rtf).find("{\\i ") != std::string_view::npos;
    // A missing item and an item without text both become an empty option, and two empty options
    // compare equal.
    const std::optional<std::string> framework_text = item ? item->text : std::nullopt;
    report::line("clip",
                 "\u2318C wrote text: {} · HTML with <em>: {} · RTF with \\i: {} · fragment: {} · "
                 "ui reads the same text: {}",
                 copied.text.has_value(),
                 copied.html && copied.html->find("<em>") != std::string::npos, rtf_italic,
                 copied.fragment.has_value(), framework_text == copied.text);
}

}  // namespace

std::vector<core::Mark> selection_marks(const DocumentView& view) {
    auto marks = view.session().marks_over_selection();
    // An empty answer over a real selection stands, so selected words without marks come out as
    // plain and the caret is not asked.
    if (marks.empty() && !view.has_selection()) marks = view.session().marks_at_caret();
    return marks;
}

std::string mark_names(std::span<const core::Mark> marks) {
    std::vector<std::string_view> names;
    // The walk follows all_marks and not the argument, which fixes the order of the names and
    // names a mark once even if it is given twice.
    for (const core::Mark mark : core::all_marks) {
        if (std::find(marks.begin(), marks.end(), mark) != marks.end())
            names.push_back(core::style_key(mark));
    }
    if (names.empty()) return "plain";
    return fmt::format("{}", fmt::join(names, ", "));
}

ui::Task<void> run(Run the_run, ui::Entity<DocumentView> view, uint64_t length) {
    // The Run is taken by value, so the coroutine's frame owns it and this reference holds across
    // every co_await.
    const Run& r = the_run;
    ui::App& app = r.app.app();
    const auto* installed = app.try_global<clipboard::InstalledClipboard>();
    if (installed == nullptr || !installed->clipboard) {
        report::line("clip", "no platform clipboard is installed");
        co_return;
    }
    const auto provider = installed->clipboard;
    const ClipboardContents saved = provider->read(app);
    const auto saved_item = framework_item(app);

    canvas::select(view, app, 0, length);
    input::press(r.window, r.app, "secondary-c");
    co_await pacing::settle(r.pace, r.window, r.app);
    print_copy(provider->read(app), framework_item(app));

    for (const Foreign& foreign : foreign_clipboards()) {
        const auto& before = *view.read(app).shown();
        // Selections and carets count characters while size() counts bytes: a final "é" is two
        // bytes but one character.
        const uint64_t paste_point = before.char_of_byte(before.text.size());
        provider->write({.text = std::string(kPasted),
                         .html = foreign.html,
                         .rtf = foreign.rtf,
                         .fragment = std::nullopt},
                        app);
        canvas::caret_to(view, app, paste_point);
        input::press(r.window, r.app, "secondary-v");
        co_await pacing::settle(r.pace, r.window, r.app);
        // Selects the pasted "elsewhere" alone: a paste at 20 puts it at 25 up to 34.
        canvas::select(view, app, paste_point + 5, paste_point + 14);
        const DocumentView& shown = view.read(app);
        report::line("clip", "\u2318V of {} alone · {} pasted · \"elsewhere\" is {}", foreign.label,
                     std::string_view(shown.shown()->text).ends_with(kPasted),
                     mark_names(selection_marks(shown)));
        input::press(r.window, r.app, "secondary-z");
        co_await pacing::settle(r.pace, r.window, r.app);
    }

    // The provider's forms come first; the framework's item is the fallback for a clipboard in
    // which the provider found none of its four forms.
    if (holds_anything(saved)) {
        provider->write(saved, app);
    } else if (saved_item && app.platform() != nullptr) {
        app.platform()->write_clipboard(*saved_item);
    }
}

}  // namespace penloft::app::tour::the_clipboard
