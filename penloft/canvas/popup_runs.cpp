/*
 * Keeps the checker's answers for the popup's entries and turns one entry into styled text runs.
 * check_entries must run again after the entries change, because text_runs only reads the stored
 * answers and pairs them with entries by index. The runs come from cutting the text at each mark
 * and misspelling edge, styling each slice, and joining neighbours that look alike.
 */
#include "penloft/canvas/popup_runs.h"

#include <algorithm>

#include "penloft/canvas/marks.h"

namespace penloft::canvas::marks {
namespace {

// Tells whether a UTF-8 offset falls between characters. A continuation byte has the top bits 10,
// so in "é" (C3 A9) offset 1 is refused, while 0 and 2, the text's end, pass.
bool on_boundary(std::string_view text, uint64_t offset) {
    if (offset >= text.size()) return offset == text.size();
    return (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

}  // namespace

void check_entries(PopupEntries& popup, const ImmediateChecker& checker) {
    popup.misspelt.clear();
    // An entry without text still gets an empty list, which keeps the two vectors in step.
    for (const auto& entry : popup.entries)
        popup.misspelt.push_back(entry.text ? checker.check_now(*entry.text) : SpellRanges{});
}

std::vector<ui::TextRun> text_runs(const PopupEntries& popup, size_t index, const ui::TextRun& base,
                                   ui::Hsla misspelling) {
    if (index >= popup.entries.size()) return {};
    const auto& entry = popup.entries[index];
    const std::string_view text = entry.text ? std::string_view(*entry.text) : std::string_view();
    const uint64_t len = text.size();

    SpellRanges kept;
    if (index < popup.misspelt.size()) {
        uint64_t last_end = 0;
        // last_end moves only when a range is kept: of (0,5), (3,8), (5,9) the middle one is
        // dropped and the third still fits.
        for (const auto& [start, end] : popup.misspelt[index]) {
            if (start < end && end <= len && start >= last_end && on_boundary(text, start) &&
                on_boundary(text, end)) {
                kept.emplace_back(start, end);
                last_end = end;
            }
        }
    }
    static const std::vector<shared::MarkSpan> none;
    MarkCursor cursor(entry.spans ? *entry.spans : none);
    const auto segments = cursor.segments(0, len);

    std::vector<uint64_t> bounds{0, len};
    for (const auto& [start, end] : kept) {
        bounds.push_back(start);
        bounds.push_back(end);
    }
    uint64_t running = 0;
    for (const auto& segment : segments) {
        running += segment.len;
        bounds.push_back(running);
    }
    std::sort(bounds.begin(), bounds.end());
    // An empty text leaves the single bound 0 here, so it gives no run.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<ui::TextRun> runs;
    MarkBits last_bits = 0;
    bool last_misspelt = false;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const uint64_t a = bounds[i];
        const uint64_t b = bounds[i + 1];
        MarkBits bits = 0;
        uint64_t end = 0;
        for (const auto& segment : segments) {
            end += segment.len;
            if (end > a) {
                bits = segment.marks;
                break;
            }
        }
        // Each kept edge is a bound, so a slice lies wholly inside or outside a range and its
        // start decides.
        const bool misspelt = std::any_of(kept.begin(), kept.end(),
                                          [&](const auto& r) { return r.first <= a && a < r.second; });
        if (!runs.empty() && bits == last_bits && misspelt == last_misspelt) {
            runs.back().len += b - a;
            continue;
        }
        ui::TextRun run = base;
        run.len = b - a;
        if (bits & kStrong) run.font.weight = 700;
        if (bits & kEmphasis) run.font.style = ui::FontStyle::Italic;
        if (bits & kUnderline) run.underline = ui::UnderlineStyle{.thickness = 1, .color = base.color, .wavy = false};
        // A run holds one underline, and the one already set wins over the wave.
        if (misspelt && !run.underline) {
            run.underline = ui::UnderlineStyle{.thickness = 1, .color = misspelling, .wavy = true};
        }
        if (bits & kDeleted) run.strikethrough = ui::StrikethroughStyle{.thickness = 1, .color = base.color};
        runs.push_back(std::move(run));
        last_bits = bits;
        last_misspelt = misspelt;
    }
    return runs;
}

}  // namespace penloft::canvas::marks
