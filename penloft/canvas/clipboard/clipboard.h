// What the document view puts on the clipboard and takes from it, and the provider it goes
// through. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "penloft/core/format/fragment.h"

namespace ui {
class App;
}

namespace penloft::canvas {

// Copy fills the text and, when the selection gives a fragment, the fragment and the HTML and
// RTF made from it; paste prefers the fragment, then HTML, RTF and text (paste_content.h).
struct ClipboardContents {
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    std::optional<core::Fragment> fragment;
    bool operator==(const ClipboardContents&) const = default;
};

class ClipboardProvider {
public:
    virtual ~ClipboardProvider() = default;
    // Contents without text write nothing: the clipboard keeps what it held.
    virtual void write(ClipboardContents contents, ui::App& app) = 0;
    // What the clipboard holds now; every member absent when it holds nothing of ours or text.
    virtual ClipboardContents read(ui::App& app) = 0;
};

}  // namespace penloft::canvas
