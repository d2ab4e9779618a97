// The clipboard provider a document view starts with: the contents as one item of the
// framework's clipboard, the text with the fragment's JSON, the HTML and the RTF beside it under
// their MIME types. Stateless; main thread only.
#pragma once

#include <string_view>

#include "penloft/canvas/clipboard/clipboard.h"

namespace penloft::canvas {

// The fragment's compact JSON text.
inline constexpr std::string_view kFragmentMimeType = "application/x-penloft-fragment";
inline constexpr std::string_view kHtmlMimeType = "text/html";
inline constexpr std::string_view kRtfMimeType = "text/rtf";
// Read as RTF too, as some programs name it.
inline constexpr std::string_view kRtfOtherMimeType = "application/rtf";

class FrameworkClipboard final : public ClipboardProvider {
public:
    void write(ClipboardContents contents, ui::App& app) override;
    // A fragment whose JSON does not read is left out, silently; the rest is still given.
    ClipboardContents read(ui::App& app) override;
};

}  // namespace penloft::canvas
