// Paste prefers the form that keeps most of the structure, but only a form that is fit to
// paste: a clipboard from another program pastes its text, or nothing, never an error.
#include <cstdint>
#include <span>

#include "penloft/canvas/document/clipboard_provider.h"
#include "penloft/core/format/fragment_paste.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/rtf/reader.h"

namespace penloft::canvas::document {
namespace {

PasteContent fragment_content(core::Fragment fragment) {
    return PasteContent{
        .kind = PasteContent::Kind::Fragment, .fragment = std::move(fragment), .text = {}};
}

}  // namespace

PasteContent paste_content_of(const ClipboardContents& contents) {
    if (contents.fragment && !contents.fragment->nodes.empty()) {
        // Another process may send ids twice or marks past their texts.
        if (auto checked = core::checked_fragment(*contents.fragment)) {
            return fragment_content(std::move(*checked));
        }
    }
    if (contents.html) {
        core::Fragment read = core::fragment::from_blocks(core::html::read(*contents.html));
        if (!read.nodes.empty()) return fragment_content(std::move(read));
    }
    if (contents.rtf) {
        const auto bytes = std::as_bytes(std::span(*contents.rtf));
        auto blocks =
            core::rtf::read({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
        if (blocks) {
            core::Fragment read = core::fragment::from_blocks(*blocks);
            if (!read.nodes.empty()) return fragment_content(std::move(read));
        }
    }
    if (contents.text) {
        return PasteContent{
            .kind = PasteContent::Kind::Text, .fragment = {}, .text = *contents.text};
    }
    return PasteContent{};
}

}  // namespace penloft::canvas::document
