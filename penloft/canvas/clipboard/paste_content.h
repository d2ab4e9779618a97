// What a paste puts in: the best usable form of the clipboard's contents. Pure; any thread.
#pragma once

#include <string>
#include <variant>

#include "penloft/canvas/clipboard/clipboard.h"

namespace penloft::canvas {

struct PasteText {
    std::string text;
    bool operator==(const PasteText&) const = default;
};
struct PasteNothing {
    bool operator==(const PasteNothing&) const = default;
};
using PasteContent = std::variant<core::Fragment, PasteText, PasteNothing>;

// The fragment when it is fit to paste, else the nodes read from the HTML, else from the RTF,
// else the text, else nothing. A form that is damaged or gives no node yields to the next, so a
// clipboard from another program pastes its text, or nothing, never an error.
PasteContent paste_content_of(const ClipboardContents& contents);

}  // namespace penloft::canvas
