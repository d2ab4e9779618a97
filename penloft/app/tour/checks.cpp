/*
 * Turns the state of the document view, the shell, a saved file or the clipboard into report lines
 * for a scripted run, and hands out the offsets and points that the run needs between them.
 * Several checks work in two halves: the run keeps a value such as the text, the layout rows or
 * the shaped total before a step, then passes it back afterwards to be compared. A comparison that
 * fails is printed and the run goes on; fatal is kept for variants and drawn geometry that have to
 * be there. print_reopen_same_text and reread_saved_file delete the file they are given, so they
 * come last for it.
 */
#include "penloft/app/tour/checks.h"

#include <fstream>
#include <set>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/document/element/element_layout.h"
#include "penloft/core/fatal.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace penloft::app::tour::checks {
namespace {

namespace fs = std::filesystem;

const shared::DocumentText& text_of(const View& view) {
    return *view.shown();
}

// Counts the bytes that start a UTF-8 character and skips the continuation bytes, so a two-byte
// letter counts once. It needs only a string, which lets it measure kept text that no view shows
// any more.
uint64_t chars_in(std::string_view text) {
    uint64_t count = 0;
    for (const char byte : text) {
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
    }
    return count;
}

uint64_t total_chars(const shared::DocumentText& text) {
    return text.char_of_byte(text.text.size());
}

// Returns the variant's first region, or null once the shown text no longer has that id.
// take_in_use and print_paste_restores_take read null as the variant being gone.
const shared::AlternativeRegion* region_of(const View& view, const core::Ulid& alternative) {
    for (const auto& region : text_of(view).regions) {
        if (region.alt == alternative) return &region;
    }
    return nullptr;
}

// A selection whose anchor and head meet is a bare caret and gives nullopt. Otherwise the lower
// offset comes first, whichever way the selection was made, so callers can subtract first from
// second without wrapping.
std::optional<std::pair<uint64_t, uint64_t>> selection_of(const View& view) {
    const auto& selection = view.session().selection();
    if (!selection || selection->anchor == selection->head) return std::nullopt;
    return std::pair{std::min(selection->anchor, selection->head),
                     std::max(selection->anchor, selection->head)};
}

// The switch has no default; a type that it does not list falls through to the last line, the same
// words that marker_before_caret prints when it finds no marker.
std::string_view marker_words(core::MarkerKind kind) {
    switch (kind.type) {
        case core::MarkerKind::Type::Para:
            return "para, a paragraph break";
        case core::MarkerKind::Type::Section:
            return "section, a heading";
        case core::MarkerKind::Type::Break:
            return "break, a line break";
        case core::MarkerKind::Type::Item:
            return "item, a list item";
    }
    return "none before the caret";
}

}  // namespace

uint64_t char_count(const View& view) {
    return total_chars(text_of(view));
}

std::pair<size_t, uint64_t> variants_and_chars(const View& view) {
    return {canvas::count_variants(view), char_count(view)};
}

// The take is numbered from 1, so active index 0 of three takes gives {1, 3}. That leaves {0, 0}
// free to mean that the variant is not in the text, and print_delete_alternative relies on it.
std::pair<size_t, size_t> take_in_use(const View& view, const core::Ulid& alternative) {
    const auto* region = region_of(view, alternative);
    if (!region) return {0, 0};
    return {static_cast<size_t>(region->active) + 1, region->takes.size()};
}

uint64_t first_variant_middle(const View& view) {
    const auto& text = text_of(view);
    if (text.regions.empty()) penloft::fatal("the fixture has variants");
    const auto& first = text.regions.front();
    const uint64_t start = text.char_of_byte(first.start);
    // The halving is done in characters, not bytes, and rounds down: a variant over characters 10
    // to 17 gives 10 + 3, so 13.
    return start + (text.char_of_byte(first.end) - start) / 2;
}

std::pair<std::pair<uint64_t, uint64_t>, core::Ulid> variant_with_prose_either_side(
    const View& view) {
    const auto& text = text_of(view);
    for (const auto& region : text.regions) {
        // A variant at the very start of the text, or just after a line feed, has nothing before
        // it on its line. The test for 0 comes first because it guards the index `start - 1`.
        if (region.start == 0 || text.text[region.start - 1] == '\n') continue;
        if (region.end >= text.text.size() || text.text[region.end] == '\n') continue;
        const uint64_t start = text.char_of_byte(region.start);
        const uint64_t end = text.char_of_byte(region.end);
        // The range takes in one character on each side: a variant over 20 to 30 gives 19 to 31.
        // Neither end can leave the text, because the two tests above passed over variants at its
        // edges.
        return {{start - 1, end + 1}, region.alt};
    }
    penloft::fatal("the orchard has a variant with prose either side");
}

uint64_t last_line_third(const View& view) {
    const auto blocks = view.geometry_cell()->main_blocks();
    if (blocks.empty() || blocks.front().shape.lines.empty())
        penloft::fatal("the canvas has laid out");
    // This is the last line of the first drawn block, not of the document.
    const auto& line = blocks.front().shape.lines.back();
    // Line positions count from the block's start, so that start is added. With the block at 200
    // and a line over 90 to 120, the byte is 200 + 90 + 10, so 300.
    const uint64_t byte = blocks.front().start + line.start + (line.end - line.start) / 3;
    return text_of(view).char_of_byte(byte);
}

ui::Point span_midpoint(const View& view, uint64_t a, uint64_t b) {
    const auto& text = text_of(view);
    // The midpoint is taken in characters and only then turned into a byte, so it cannot fall
    // inside a multi-byte character.
    const uint64_t byte = text.byte_of_char((a + b) / 2);
    const auto& geometry = *view.geometry_cell();
    const auto blocks = geometry.main_blocks();
    if (blocks.empty()) penloft::fatal("the canvas has laid out");
    size_t at = 0;
    for (size_t index = 0; index < blocks.size(); ++index) {
        // The blocks are in text order and the loop does not stop early, so the last one that
        // starts at or before the byte is kept. Its line height is what the result needs.
        if (blocks[index].start <= byte) at = index;
    }
    const ui::Point point = penloft::canvas::blocks::caret_point(blocks, byte, false);
    const ui::Point origin = geometry.main_area.origin;
    // caret_point answers relative to the column, so the main area's origin is added, and half a
    // line height moves the point from the line's top to its middle. With y 200, a line height of
    // 24 and an origin at 50, the result is 262.
    return {point.x + origin.x, point.y + blocks[at].shape.line_height * 0.5f + origin.y};
}

ui::Point caret_centre(const View& view) {
    const auto caret = view.geometry_cell()->caret;
    // Needs a caret that has been drawn. Its rectangle is used as it stands, without the origin
    // that span_midpoint has to add.
    if (!caret) penloft::fatal("the canvas drew a caret to right-click");
    return {caret->origin.x + caret->size.width * 0.5f,
            caret->origin.y + caret->size.height * 0.5f};
}

float scroll_position(const View& view) {
    // The sign is turned, as in the scroll figure of print_geometry, so the two can be compared.
    return -view.scroll().offset().y;
}

// A running total, not the count for one step. To learn what a step cost, keep the value before it
// and subtract, as print_fork_reflow does.
uint64_t shaped_count(const View& view) {
    return view.layout_cell()->shaped_total;
}

std::optional<ui::Bounds> drawn_caret(const View& view) {
    return view.geometry_cell()->caret;
}

void print_bar_line(const ShellEntity& shell, std::string_view label, ui::App& app) {
    const app::shell::Shell& shown = shell.read(app);
    const View& view = shown.document_view().read(app);
    std::optional<app::shell::status_bar::CountedSelection> counted;
    // A bare caret leaves `counted` empty, so the label is asked for without a selection.
    if (const auto selected = selection_of(view)) counted = {selected->first, selected->second};
    app::shell::status_bar::WordCount count;
    report::line(label, "bar {} · count {}", report::quoted(shown.notice().value_or("")),
                 report::quoted_option(count.label(view.shown(), counted)));
}

void marker_before_caret(const View& view, std::string_view label) {
    const auto projection = view.session().projection();
    const uint64_t caret = view.document_offset();
    std::string_view words = "none before the caret";
    // Walks back from the last marker, so the first hit is the nearest one at or before the caret;
    // this relies on markers being in ascending order. The caret is taken as a document offset
    // here, because the markers carry global positions rather than offsets in the shown text.
    for (auto it = projection->markers.rbegin(); it != projection->markers.rend(); ++it) {
        if (it->global.start <= caret) {
            words = marker_words(it->marker);
            break;
        }
    }
    report::line(label, "marker {}", words);
}

void print_bundle(const ShellEntity& shell, const fs::path& bundle, ui::App& app) {
    tour::shell::print_title(shell, "bundle", app);
    std::error_code error;
    // The error_code form reports a missing file through `error` instead of throwing, and the run
    // goes on.
    const auto size = fs::file_size(bundle, error);
    if (error) {
        report::line("bundle", "not written");
        return;
    }
    auto opened = shared::document::OpenDocument::open(bundle);
    if (!opened) {
        report::line("bundle", "{} bytes, unreadable: {}", size, opened.error().message());
        return;
    }
    const auto& engine = opened->engine_bytes();
    const std::string history = engine ? fmt::format("{} bytes", engine->size()) : "none";
    const auto notice = opened->recovery_notice();
    report::line(
        "bundle", "{} bytes · history {} · notice {}", size, history,
        report::quoted_option(notice ? std::optional<std::string>(*notice) : std::nullopt));
}

void print_reopen_same_text(const ShellEntity& shell, const std::string& kept,
                            const fs::path& bundle, ui::App& app) {
    tour::shell::print_title(shell, "reopen", app);
    // The text must match `kept` byte for byte; the character count printed beside it is only for
    // the reader.
    const std::string now = tour::shell::document_text(shell, app);
    report::print(
        fmt::format("drive: reopen same text: {} ({} chars)", now == kept, chars_in(now)));
    std::error_code ignored;
    // The bundle goes whether or not the texts matched, and a failure to remove it is ignored.
    fs::remove(bundle, ignored);
}

void reread_saved_file(const ShellEntity& shell, const fs::path& saved, ui::App& app) {
    const std::string now = tour::shell::document_text(shell, app);
    auto opened = shared::document::OpenDocument::open(saved);
    if (!opened) {
        report::print("drive: reread failed: " + opened.error().message());
    } else {
        // Goes the whole way from the file: a session is loaded, its document taken, and plain
        // text made from the nodes. The result is compared with what the shell holds now, so an
        // edit made after the save shows up as false.
        const core::Document document = opened->load_session().document();
        auto text = core::text_of_nodes(document.root, document.configuration);
        if (!text) {
            report::print("drive: reread failed: " + text.error().message());
        } else {
            report::print(fmt::format("drive: reread same text: {} ({} chars)", *text == now,
                                      chars_in(*text)));
        }
    }
    report::print(fmt::format("drive: menus installed: {}", shell.read(app).menus().size()));
    std::error_code ignored;
    // Reached on each path above, so the file is removed even when it could not be read.
    fs::remove(saved, ignored);
}

void print_clipboard_copy(ui::App& app) {
    const auto item = app.platform()->read_clipboard({"text/plain"});
    if (!item || !item->text) {
        report::line("copy", "the clipboard holds no text");
        return;
    }
    const std::string& text = *item->text;
    // Without a line feed, find gives npos and substr takes the whole text.
    report::line("copy", "{} chars on the clipboard · opens {}", chars_in(text),
                 report::quoted(text.substr(0, text.find('\n'))));
}

void print_entry(const View& view, const std::string& kept, std::optional<ui::Bounds> caret,
                 const ShellEntity& shell, ui::App& app) {
    report::line("", "the text changed: {}", text_of(view).text != kept);
    canvas::print_geometry(view, "after");
    const auto now = drawn_caret(view);
    // True when a caret appeared or vanished, or when both exist and their rectangles differ. The
    // first test makes `*now` valid in the second, since by then both are known to be present or
    // absent together. `caret` has to be taken from drawn_caret before the step.
    const bool moved = caret.has_value() != now.has_value() || (caret && !(*caret == *now));
    const auto flash = view.flash_alpha(app);
    report::line("", "the caret moved into the alternative: {} · the span is lit at {}", moved,
                 flash ? fmt::format("Some({})", flash->second) : std::string("None"));
    canvas::caret_report(view, "entry");
    print_bar_line(shell, "entry", app);
    tour::shell::print_outline(shell, "tree", app);
}

void print_column_start(const View& view, const ShellEntity& shell, ui::App& app) {
    canvas::print_geometry(view, "column");
    canvas::caret_report(view, "start");
    print_bar_line(shell, "start", app);
}

void print_probes(const View& view, std::string_view label, bool caret, bool marker) {
    canvas::print_geometry(view, label);
    if (caret) canvas::caret_report(view, label);
    if (marker) marker_before_caret(view, label);
}

void print_refuse_probes(const View& view, const ShellEntity& shell, ui::App& app) {
    canvas::caret_report(view, "refuse");
    print_bar_line(shell, "refuse", app);
}

void print_alternative_shorter(const View& view, const std::string& kept, size_t rows_now,
                               size_t rows_before) {
    report::line("\u232b",
                 "the alternative is a character shorter: {} · the variant still holds {} of {} "
                 "alternatives",
                 char_count(view) + 1 == chars_in(kept), rows_now, rows_before);
}

void print_text_back(const View& view, std::string_view what, const std::string& kept) {
    report::line("undo", "{}: {}", what, text_of(view).text == kept);
}

void print_typed_ending(const View& view) {
    canvas::caret_report(view, "typed");
    const std::string& text = text_of(view).text;
    const uint64_t total = chars_in(text);
    // The test keeps the unsigned subtraction from wrapping on short texts: 200 characters start
    // at 152, while 30 start at 0.
    const uint64_t from = total > 48 ? total - 48 : 0;
    report::line("typed", "the document ends {}",
                 report::quoted(text.substr(text_of(view).byte_of_char(from))));
}

void print_select_all(const View& view) {
    const auto selected = selection_of(view);
    report::line("\u2318A", "{} of {} chars are selected",
                 selected ? selected->second - selected->first : 0, char_count(view));
}

void print_chars_left(const View& view) {
    report::line("\u232b", "{} chars are left", char_count(view));
}

void print_fork_reflow(const View& view, const std::vector<std::pair<uint32_t, size_t>>& rows,
                       uint64_t shaped, const ShellEntity& shell, ui::App& app) {
    const auto now = canvas::layout_rows(view);
    size_t moved = 0;
    // Blocks are paired by index and only as far as both lists reach, so blocks added at the end
    // are not counted as moved. A pair differs when the top edge or the line count changed.
    for (size_t index = 0; index < std::min(now.size(), rows.size()); ++index) {
        if (now[index] != rows[index]) ++moved;
    }
    report::line("\u21e7\u2318E", "{} of {} blocks moved · {} blocks shaped for it", moved,
                 now.size(), shaped_count(view) - shaped);
    canvas::caret_report(view, "fork");
    print_bar_line(shell, "fork", app);
}

void print_settle_take(const View& view, size_t before) {
    const auto [variants, chars] = variants_and_chars(view);
    report::print(
        fmt::format("drive: \u2318\u2325\u21e7E   {} variants \u2192 {} · {} chars in the document",
                    before, variants, chars));
}

void print_undo_variants(const View& view) {
    report::line("undo", "back to {} variants", canvas::count_variants(view));
}

void print_paste_restores_take(const View& view, size_t variants_before_cut,
                               size_t variants_after_cut, uint64_t chars_before,
                               const core::Ulid& cut) {
    const auto [variants, chars] = variants_and_chars(view);
    // Both halves are needed: the cut variant's old id must be gone, and the count must be back
    // where it was. Going from 5 variants to 4 and back to 5 with the old id still present gives
    // false.
    const bool new_id = region_of(view, cut) == nullptr && variants == variants_before_cut;
    report::line("\u2318V",
                 "{} variants \u2192 {} · {} chars, was {} · the take is back under a new id: {}",
                 variants_after_cut, variants, chars, chars_before, new_id);
}

void print_undo_variants_dot_chars(const View& view) {
    const auto [variants, chars] = variants_and_chars(view);
    report::line("undo", "back to {} variants · {} chars", variants, chars);
}

void print_delete_forward(const View& view, std::string_view phrase,
                          const core::Ulid& alternative) {
    report::line("\u2326", "{} is in the text: {} · the variant holds {} alternatives",
                 report::quoted(phrase), text_of(view).text.find(phrase) != std::string::npos,
                 take_in_use(view, alternative).second);
}

void phrase_is_back(const View& view, std::string_view phrase) {
    report::print(fmt::format("drive: \u2303\u2325\u2192   the phrase is back: {}",
                              text_of(view).text.find(phrase) != std::string::npos));
}

void print_undo_variants_chars(const View& view) {
    const auto [variants, chars] = variants_and_chars(view);
    report::line("undo", "back to {} variants, {} chars", variants, chars);
}

void print_cycle_both_ways(size_t before, size_t after, size_t now) {
    // The numbered arguments let `after` appear twice, as the end of the first step and the start
    // of the second: 1, 2 and 1 print as 1 to 2, then 2 to 1.
    report::line("cycle", "\u2303\u2325\u2192 {0} \u2192 {1} · \u2303\u2325\u2190 {1} \u2192 {2}",
                 before, after, now);
}

void print_variant_selection(const View& view, std::string_view phrase) {
    const auto& text = text_of(view);
    uint64_t variant_chars = 0;
    // A phrase that is not shown, or that stands in plain text, leaves the count at 0 instead of
    // ending the run as find_phrase would. After caret_to_phrase_early on a variant of 7
    // characters, the line reads 4 of 7.
    if (const size_t at = text.text.find(phrase); at != std::string::npos) {
        for (const auto& region : text.regions) {
            if (region.start <= at && at < region.end) {
                variant_chars = text.char_of_byte(region.end) - text.char_of_byte(region.start);
                break;
            }
        }
    }
    const auto selected = selection_of(view);
    report::line("select", "{} of the variant's {} chars · the caret is inside it: {} · runs {}",
                 selected ? selected->second - selected->first : 0, variant_chars,
                 view.geometry_cell()->caret.has_value(), canvas::runs_summary(view));
}

void print_drag_selection(const View& view, std::string_view phrase) {
    const auto& text = text_of(view);
    uint64_t variant_start = 0;
    if (const size_t at = text.text.find(phrase); at != std::string::npos) {
        for (const auto& region : text.regions) {
            if (region.start <= at && at < region.end) {
                variant_start = text.char_of_byte(region.start);
                break;
            }
        }
    }
    const auto& session_selection = view.session().selection();
    // Reads the session's selection directly, not through selection_of, so a bare caret still
    // prints its offset at both ends.
    const uint64_t low =
        session_selection ? std::min(session_selection->anchor, session_selection->head) : 0;
    const uint64_t high =
        session_selection ? std::max(session_selection->anchor, session_selection->head) : 0;
    // The drag left the variant when the lower end is before its start: with the variant at 40, a
    // selection over 32 to 45 gives true. A phrase that was not found leaves the start at 0, and
    // no offset is below that.
    report::line("drag", "selected {}..{} · the variant starts at {} · the drag left it: {}", low,
                 high, variant_start, session_selection.has_value() && low < variant_start);
}

void print_caret_menu(const View& view) {
    std::string labels;
    for (const auto& item : view.open_context_menu()) {
        if (item.kind == penloft::canvas::document::ContextMenuItem::Kind::Separator) continue;
        // The separator goes in only once a label is there, so the list does not open with one.
        if (!labels.empty()) labels += " · ";
        labels += item.label;
    }
    report::line("rclick", "the caret is in a variant: {} · the menu offers {}",
                 view.session().alt_at_caret().has_value(), labels);
}

void print_variant_still_on(const View& view, const core::Ulid& alternative) {
    canvas::caret_report(view, "cmd-up");
    report::line("", "the variant is still on {} · {} chars in the document",
                 take_in_use(view, alternative).first, char_count(view));
}

void print_word_backspace(const View& view, uint64_t before, const core::Ulid& alternative) {
    const auto [take, takes] = take_in_use(view, alternative);
    report::line("\u2318\u232b", "{} \u2192 {} chars · the variant is still on {} of {}", before,
                 char_count(view), take, takes);
}

void print_delete_alternative(const View& view, const core::Ulid& alternative) {
    const size_t takes = take_in_use(view, alternative).second;
    // Zero takes means that no region has this id any more, not that a variant is left empty.
    report::line("\u2318\u2325\u232b", "the variant {}",
                 takes == 0 ? std::string("is gone: its last two alternatives became one")
                            : fmt::format("is down to {} alternatives", takes));
}

void print_undo_alternatives_chars(const View& view, const core::Ulid& alternative) {
    report::line("undo", "back to {} alternatives · {} chars",
                 take_in_use(view, alternative).second, char_count(view));
}

void print_alt_backspace(const View& view, uint64_t before) {
    report::line("\u2325bksp", "{} chars \u2192 {}", before, char_count(view));
}

void print_undo_chars_back(const View& view) {
    report::line("undo", "{} chars back", char_count(view));
}

void print_last_row(const View& view, size_t moves) {
    report::line("down", "{} presses to the last row", moves);
    canvas::print_geometry(view, "bottom");
    canvas::caret_report(view, "bottom");
}

void print_wheel_scroll(const View& view, float kept) {
    canvas::print_geometry(view, "wheel");
    // Positive when the scroll position has gone down since `kept` was read: from 300 to 180
    // prints 120.
    report::line("wheel", "the column moved {:.0}px", report::Number{kept - scroll_position(view)});
    report::line("shaped", "{} blocks in all, for a document of {}", shaped_count(view),
                 text_of(view).blocks.size());
}

}  // namespace penloft::app::tour::checks
