/*
 * Tries the clipboard's forms from richest to plainest and answers the first that gives something
 * to paste. Each richer form must yield at least one node; otherwise control falls through to the
 * next test.
 */
#include "penloft/canvas/clipboard/paste_content.h"

#include <cstdint>
#include <span>

#include "penloft/core/format/fragment_paste.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/rtf/reader.h"

namespace penloft::canvas {

PasteContent paste_content_of(const ClipboardContents& contents) {
    if (contents.fragment && !contents.fragment->nodes.empty()) {
        // Another process may send ids twice or marks past their texts.
        if (auto checked = core::checked_fragment(*contents.fragment)) return std::move(*checked);
    }
    if (contents.html) {
        core::Fragment read = core::fragment::from_blocks(core::html::read(*contents.html));
        if (!read.nodes.empty()) return read;
    }
    if (contents.rtf) {
        const auto bytes = std::as_bytes(std::span(*contents.rtf));
        auto blocks =
            core::rtf::read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        if (blocks) {
            core::Fragment read = core::fragment::from_blocks(*blocks);
            // RTF that reads well but holds no nodes still falls through to the text.
            if (!read.nodes.empty()) return read;
        }
    }
    // Tests presence, not length: an empty text gives PasteText, not PasteNothing.
    if (contents.text) return PasteText{*contents.text};
    return PasteNothing{};
}

}  // namespace penloft::canvas
