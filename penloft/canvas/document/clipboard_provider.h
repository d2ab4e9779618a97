// The document view's access to the system clipboard: what copy hands over and paste gets back
// (plain text, HTML, RTF and the private fragment, each optional), and the provider interface
// behind which a clipboard lives. Main thread.
#pragma once

#include <optional>
#include <string>

#include "penloft/core/format/fragment.h"

namespace ui {
class App;
}

namespace penloft::canvas::document {

struct ClipboardContents {
    std::optional<std::string> text;
    std::optional<std::string> html;
    std::optional<std::string> rtf;
    std::optional<core::Fragment> fragment;

    // The selection's text and fragment, with the fragment as HTML and RTF where each writer
    // succeeds; a writer that fails only leaves its format out.
    static ClipboardContents for_copy(std::string text, std::optional<core::Fragment> fragment);

    bool operator==(const ClipboardContents&) const = default;
};

class ClipboardProvider {
public:
    virtual ~ClipboardProvider() = default;
    virtual void write(ClipboardContents contents, ui::App& app) = 0;
    virtual ClipboardContents read(ui::App& app) = 0;
};

// What a paste puts in: a fragment, a text, or nothing usable.
struct PasteContent {
    enum class Kind : uint8_t { Fragment, Text, Nothing };
    Kind kind = Kind::Nothing;
    std::optional<core::Fragment> fragment;
    std::string text;
};

// Fragment first, then HTML, then RTF (each only when it yields a node), then plain text;
// damaged HTML, RTF or fragment data falls through to the next part.
PasteContent paste_content_of(const ClipboardContents& contents);

}  // namespace penloft::canvas::document
