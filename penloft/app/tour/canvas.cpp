/*
 * Finds places in a document view's shown text and drawn geometry, moves its caret, and prints
 * lines on both for a scripted run. Byte positions found in the text become character offsets
 * before they reach the view. The queries take a const view; selecting and typing go through the
 * entity's update. phrase_span needs a canvas that has been drawn and is fatal without one, while
 * print_geometry and caret_report print a line either way.
 */
#include "penloft/app/tour/canvas.h"

#include <bit>
#include <set>

#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/element/element_layout.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"

namespace penloft::app::tour::canvas {
namespace {

using Context = ui::Context<View>;

// The reference leads into the view's shown text, so callers that go on to update the view work
// out their offsets first.
const shared::DocumentText& text_of(const View& view) {
    return *view.shown();
}

// Only the first occurrence counts, so a phrase that stands twice in the text resolves to the
// earlier one.
uint64_t phrase_byte(const shared::DocumentText& text, std::string_view phrase) {
    const size_t at = text.text.find(phrase);
    if (at == std::string::npos) penloft::fatal("the fixture says the phrase");
    return at;
}

// Regions are half open: a variant over bytes 10 to 20 holds byte 19 but not byte 20. Null means
// that the byte is in plain text.
const shared::AlternativeRegion* region_holding(const shared::DocumentText& text, uint64_t byte) {
    for (const auto& region : text.regions) {
        if (region.start <= byte && byte < region.end) return &region;
    }
    return nullptr;
}

// The first block that covers the byte (its end included), else 0.
size_t block_covering(const shared::DocumentText& text, uint64_t byte) {
    // Because the end is included, a caret after a block's last character still finds that block.
    // Where two blocks touch, the earlier one wins.
    for (size_t index = 0; index < text.blocks.size(); ++index) {
        if (text.blocks[index].start <= byte && byte <= text.blocks[index].end) return index;
    }
    return 0;
}

void select_chars(const ui::Entity<View>& view, ui::App& app, uint64_t from, uint64_t to) {
    view.update(app, [&](View& shown, Context& cx) {
        if (!shown.set_caret(from, true)) return;
        // This move passes false as its third argument and so leaves no selection; the next passes
        // true and extends from here to `to`.
        shown.move_caret_to(from, true, false, false, cx);
        shown.move_caret_to(to, true, true, false, cx);
    });
}

std::string_view caret_place(const View& view) {
    const auto span = view.span_at_caret();
    if (!span) return "in plain text";
    const auto& text = text_of(view);
    // Tested before the offset within the span, so that a caret at the variant's end is not called
    // inside. For a variant over characters 10 to 15, 15 is after, 10 is before and 12 is inside.
    if (caret_offset(view) == text.char_of_byte(span->first.end)) return "after a variant";
    return span->second == 0 ? "before a variant" : "inside a variant";
}

}  // namespace

std::pair<uint64_t, core::Ulid> find_phrase(const View& view, std::string_view phrase) {
    const auto& text = text_of(view);
    const uint64_t byte = phrase_byte(text, phrase);
    const auto* region = region_holding(text, byte);
    if (!region) penloft::fatal("the phrase is inside a variant");
    // A phrase that starts at character 40 gives 41, so the offset is past the variant's leading
    // edge even when the phrase opens the variant.
    return {text.char_of_byte(byte) + 1, region->alt};
}

std::pair<uint64_t, uint64_t> block_chars(const View& view, size_t block) {
    const auto& text = text_of(view);
    if (block >= text.blocks.size()) penloft::fatal("the tour's block is shown");
    return {text.char_of_byte(text.blocks[block].start), text.char_of_byte(text.blocks[block].end)};
}

size_t count_variants(const View& view) {
    // A variant can own more than one region, so ids go through a set: regions of A, B and A count
    // as 2.
    std::set<core::Ulid> variants;
    for (const auto& region : text_of(view).regions)
        variants.insert(region.alt);
    return variants.size();
}

uint64_t caret_offset(const View& view) {
    return view.caret_offset();
}

ui::Point phrase_span(const View& view, std::string_view phrase) {
    const auto& text = text_of(view);
    const auto* region = region_holding(text, phrase_byte(text, phrase));
    if (!region) penloft::fatal("the phrase is inside a variant");
    for (const auto& drawn : view.geometry_cell()->take_rects) {
        if (drawn.id != region->alt) continue;
        // A listed variant without rectangles ends in the same fatal as one that is not listed at
        // all.
        if (drawn.rects.empty()) break;
        const ui::Bounds& first = drawn.rects.front();
        return {first.origin.x + first.size.width / 2, first.origin.y + first.size.height / 2};
    }
    penloft::fatal("the span was drawn");
}

std::string runs_summary(const View& view) {
    // The main column as drawn: while a take is ghosted, its text stands in the fork's place.
    const auto& text = *view.main_text();
    const auto& ghosted = view.geometry_cell()->previewed_alternative;
    const uint64_t offset = caret_offset(view);
    const uint64_t byte =
        offset >= text.char_of_byte(text.text.size()) ? 0 : text.byte_of_char(offset);
    size_t plain = 0;
    size_t varied = 0;
    size_t ghost = 0;
    if (!text.blocks.empty()) {
        const auto& block = text.blocks[block_covering(text, byte)];
        // `at` is the first byte not yet counted, which relies on regions being in text order. In
        // a block over 0 to 30 with variants at 5 to 10 and 10 to 20, the gaps 0 to 5 and 20 to 30
        // give 2 plain, and the touching variants give 2 varied with nothing between them.
        uint64_t at = block.start;
        for (const auto& region : text.regions) {
            if (region.end <= at || region.start >= block.end) continue;
            if (region.start > at) ++plain;
            ++(ghosted && region.alt == *ghosted ? ghost : varied);
            at = std::min<uint64_t>(region.end, block.end);
        }
        if (at < block.end) ++plain;
    }
    return fmt::format("{} plain · {} varied · {} ghost", plain, varied, ghost);
}

std::vector<std::pair<uint32_t, size_t>> layout_rows(const View& view) {
    std::vector<std::pair<uint32_t, size_t>> rows;
    for (const auto& block : view.geometry_cell()->main_blocks()) {
        // The top edge is kept as bits so that two snapshots compare exactly, with no tolerance,
        // as print_fork_reflow does.
        rows.emplace_back(std::bit_cast<uint32_t>(block.top),
                          std::max<size_t>(block.shape.lines.size(), 1));
    }
    return rows;
}

void caret_to_phrase(const ui::Entity<View>& view, ui::App& app, std::string_view phrase) {
    const auto& text = text_of(view.read(app));
    const uint64_t byte = phrase_byte(text, phrase);
    const uint64_t start = text.char_of_byte(byte);
    // The end is converted from its own byte, since a phrase with multi-byte characters has fewer
    // characters than bytes.
    select_chars(view, app, start, text.char_of_byte(byte + phrase.size()));
}

void caret_to_phrase_early(const ui::Entity<View>& view, ui::App& app, std::string_view phrase) {
    const auto& text = text_of(view.read(app));
    const size_t byte = text.text.find(phrase);
    if (byte == std::string::npos) return;
    const auto* region = region_holding(text, byte);
    if (!region) return;
    const uint64_t start = text.char_of_byte(region->start);
    const uint64_t length = text.char_of_byte(region->end) - start;
    // Taking away the rounded-down half rounds up: of 7 characters, 7 - 3 selects 4.
    select_chars(view, app, start, start + length - length / 2);
}

void select(const ui::Entity<View>& view, ui::App& app, uint64_t from, uint64_t to) {
    select_chars(view, app, from, to);
}

void type_into_view(const ui::Entity<View>& view, ui::App& app, std::string_view text) {
    view.update(app, [&](View& shown, Context& cx) { shown.type_text(std::nullopt, text, cx); });
}

void caret_to(const ui::Entity<View>& view, ui::App& app, uint64_t offset) {
    view.update(app, [&](View& shown, Context& cx) {
        if (shown.set_caret(offset, true)) shown.move_caret_to(offset, true, false, false, cx);
    });
}

void print_geometry(const View& view, std::string_view label) {
    const auto& text = text_of(view);
    const auto& geometry = *view.geometry_cell();
    const auto blocks = geometry.main_blocks();
    if (blocks.empty()) {
        report::line(label, "blocks {:>2} · the canvas has not been drawn, so it has no geometry",
                     text.blocks.size());
        return;
    }
    const float air = geometry.visible.top();
    const float viewport = geometry.visible.size.height;
    // The whole caret must fit. With air 40 and a viewport of 600, a caret from 630 to 650 is off
    // screen, since 650 is past 640.
    const bool in_view = geometry.caret && geometry.caret->top() >= air &&
                         geometry.caret->bottom() <= air + viewport;
    const auto& layout = *view.layout_cell();
    report::line(label,
                 "blocks {:>2} · drawn {:>2} · column {:>4.0}x{:>5.0}px · viewport {:>4.0}px · air "
                 "{:>3.0}px · scroll {:>6.1}px · shaped {:>3} · caret {}",
                 text.blocks.size(), geometry.painted.blocks.size(),
                 report::Number{layout.column_width},
                 report::Number{geometry.main_area.size.height}, report::Number{viewport},
                 report::Number{air}, report::Number{-view.scroll().offset().y},
                 layout.shaped_total, in_view ? "in view" : "OFF SCREEN");
}

void caret_report(const View& view, std::string_view label) {
    const auto& text = text_of(view);
    const auto& geometry = *view.geometry_cell();
    const uint64_t offset = caret_offset(view);
    const uint64_t byte = text.byte_of_char(offset);
    // A caret at the text's end is looked up by the text's size, which the included end of the
    // last block can match.
    const size_t block = block_covering(
        text, offset >= text.char_of_byte(text.text.size()) ? text.text.size() : byte);

    std::string row = "row ? · x     ? y      ?";
    const auto drawn = geometry.main_blocks();
    if (!drawn.empty()) {
        size_t at = 0;
        for (size_t index = 0; index < drawn.size(); ++index) {
            if (drawn[index].start <= byte) at = index;
        }
        const auto& lines = drawn[at].shape.lines;
        size_t line = 0;
        // Line starts count from the block's start. With the block at 200 and the caret at byte
        // 230, 30 falls in the line that starts at 25, not in the one at 50. A caret before the
        // block counts as 0, which keeps the unsigned subtraction from wrapping.
        const uint64_t within = byte >= drawn[at].start ? byte - drawn[at].start : 0;
        for (size_t index = 0; index < lines.size(); ++index) {
            if (lines[index].start <= within) line = index;
        }
        const ui::Point point = penloft::canvas::blocks::caret_point(drawn, byte, false);
        row = fmt::format("row {} · x {:>5.0} y {:>6.0}", line, report::Number{point.x},
                          report::Number{point.y});
    }
    std::string_view ink = "no caret drawn";
    if (geometry.caret_fill) {
        ink = *geometry.caret_fill == view.style().palette.accent ? "the take's ink"
                                                                  : "the reader's ink";
    }
    std::string selection;
    // A selection whose ends meet is a bare caret and prints nothing. The ends are sorted, so
    // anchor 20 and head 12 print as 12..20.
    if (const auto& selected = view.session().selection();
        selected && selected->anchor != selected->head) {
        selection = fmt::format(" sel {}..{}", std::min(selected->anchor, selected->head),
                                std::max(selected->anchor, selected->head));
    }
    report::line(label, "offset {:>4} · p{} {} · {} · {}{}", offset, block, row, caret_place(view),
                 ink, selection);
    std::string shown;
    if (block < text.blocks.size()) {
        const auto& range = text.blocks[block];
        const std::string_view whole =
            std::string_view(text.text).substr(range.start, range.end - range.start);
        size_t cut = 0;
        for (size_t seen = 0; cut < whole.size(); ++cut) {
            // UTF-8 continuation bytes are not counted, and the loop stops at the first byte of
            // the 65th character, so the excerpt is never cut inside a character.
            if ((static_cast<unsigned char>(whole[cut]) & 0xC0) != 0x80 && seen++ == 64) break;
        }
        shown = whole.substr(0, cut);
    }
    report::line("", "p{} {}\u2026", block, report::quoted(shown));
}

}  // namespace penloft::app::tour::canvas
