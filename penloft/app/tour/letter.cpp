/*
 * Lets the script's steps act on the shown document and read what stands at a fork. The press and
 * caret helpers make one change and then settle, while the others only read. Two kinds of offset
 * meet here: regions and blocks are measured in bytes of the shown text, whereas the positions
 * handed out for the caret are in chars, converted by char_of_byte. The view is looked up through
 * the shell at each call, so no handle is kept between steps.
 */
#include "penloft/app/tour/letter.h"

#include <vector>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"

namespace penloft::app::tour::letter {
namespace {

// A UTF-8 continuation byte has the form 10xxxxxx, which the mask turns into 0x80. In "é" the
// offsets 0 and 2 are boundaries and 1 is not; the end of the text counts as one and is tested
// without reading a byte there.
bool on_char_boundary(std::string_view text, uint64_t byte) {
    return byte == text.size() ||
           (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80);
}

std::vector<ByteRange> fork_ranges(const shared::DocumentText& shown, const core::Ulid& fork) {
    std::vector<ByteRange> ranges;
    for (const auto& region : shown.regions) {
        if (region.alt == fork) ranges.push_back({region.start, region.end});
    }
    return ranges;
}

}  // namespace

ui::Entity<View> view_entity(const Run& run) {
    return run.shell.read(run.app.app()).document_view();
}

const View& view_of(const Run& run) {
    return view_entity(run).read(run.app.app());
}

ui::Task<void> press(const Run& run, std::string_view chord) {
    input::press(run.window, run.app, chord);
    co_await pacing::settle(run.pace, run.window, run.app);
}

ui::Task<void> caret_to(const Run& run, uint64_t offset) {
    // When the application has gone the caret is left alone, but the settle is still awaited.
    if (run.app.is_alive()) canvas::caret_to(view_entity(run), run.app.app(), offset);
    co_await pacing::settle(run.pace, run.window, run.app);
}

// For the text "pear plum", the ranges 0 to 4 and 5 to 9 give "pear / plum"; no ranges give an
// empty string.
std::string text_at_ranges(std::string_view text, std::span<const ByteRange> ranges) {
    std::string joined;
    for (size_t index = 0; index < ranges.size(); ++index) {
        const ByteRange& range = ranges[index];
        // Checking the order of start and end keeps the unsigned subtraction below from wrapping
        // round, and the boundary checks keep a slice from splitting a character.
        if (range.start > range.end || range.end > text.size() ||
            !on_char_boundary(text, range.start) || !on_char_boundary(text, range.end)) {
            penloft::fatal("the fork's ranges lie on characters of the text");
        }
        if (index > 0) joined += " / ";
        joined += text.substr(range.start, range.end - range.start);
    }
    return joined;
}

std::string text_at_fork(const shared::DocumentText& shown, const core::Ulid& fork) {
    return text_at_ranges(shown.text, fork_ranges(shown, fork));
}

std::string ghost_text(const View& view, const core::Ulid& fork) {
    const auto& drawn = view.geometry_cell()->previewed_alternative;
    // Only a ghost on this very fork counts; one on another fork gives the marked text. Ranges and
    // text are taken from the same DocumentText in both cases, since offsets in one need not fit
    // the other.
    if (drawn && *drawn == fork) return text_at_fork(*view.main_text(), fork);
    return "(no ghost) " + text_at_fork(*view.shown(), fork);
}

uint64_t plain_paragraph_start(const View& view) {
    const auto& shown = *view.shown();
    for (const auto& block : shown.blocks) {
        bool in_fork = false;
        // Both ends count as inside: with a fork from byte 10 to 20, a block that starts at 20 is
        // passed over as well.
        for (const auto& region : shown.regions)
            in_fork = in_fork || (region.start <= block.start && block.start <= region.end);
        if (in_fork) continue;
        if (!on_char_boundary(shown.text, block.start))
            penloft::fatal("the orchard has a paragraph that opens in plain prose");
        return shown.char_of_byte(block.start);
    }
    penloft::fatal("the orchard has a paragraph that opens in plain prose");
}

std::optional<core::Ulid> letter_take(const View& view, const core::Ulid& fork) {
    const auto& chosen = view.session().document().configuration;
    if (const auto found = chosen.find(fork); found != chosen.end()) return found->second;
    // A fork whose take was never chosen shows its first take.
    for (const auto& region : view.shown()->regions) {
        // The bounds check lets a span whose active index has no take fall through to the next
        // span, and at last to the open stack.
        if (region.alt == fork && region.active < region.takes.size())
            return region.takes[region.active];
    }
    const auto& stack = view.stack();
    if (stack && stack->alternative == fork && !stack->panels.empty())
        return stack->panels.front().take;
    return std::nullopt;
}

std::optional<uint64_t> one_past_fork_start(const shared::DocumentText& shown,
                                            const core::Ulid& fork) {
    for (const auto& region : shown.regions) {
        // The one is added after the conversion, so it steps over a whole character. In "é plum"
        // with the fork at "plum", byte 3 is char 2 and the result is 3.
        if (region.alt == fork) return shown.char_of_byte(region.start) + 1;
    }
    return std::nullopt;
}

}  // namespace penloft::app::tour::letter
