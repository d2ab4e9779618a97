/*
 * Carries the document view's contents to and from the platform's clipboard as one item. write
 * stores the text with each richer form that is present, the fragment turned into JSON; read asks
 * for the same MIME types, plus a second one for RTF, and fills in what it finds. Without a
 * platform, write does nothing and read answers empty contents.
 */
#include "penloft/canvas/clipboard/framework_clipboard.h"

#include <string>
#include <utility>
#include <vector>

#include "ui/core/app.h"
#include "ui/window/clipboard.h"
#include "ui/window/platform.h"

namespace penloft::canvas {

void FrameworkClipboard::write(ClipboardContents contents, ui::App& app) {
    ui::Platform* platform = app.platform();
    // HTML, RTF or a fragment without text also stops here, before the platform is touched.
    if (platform == nullptr || !contents.text) return;
    ui::ClipboardItem item{.text = std::move(contents.text), .formats = {}};
    if (contents.fragment) {
        item.formats.push_back(
            {std::string(kFragmentMimeType), core::fragment_to_json(*contents.fragment)});
    }
    if (contents.html)
        item.formats.push_back({std::string(kHtmlMimeType), std::move(*contents.html)});
    if (contents.rtf) item.formats.push_back({std::string(kRtfMimeType), std::move(*contents.rtf)});
    platform->write_clipboard(item);
}

ClipboardContents FrameworkClipboard::read(ui::App& app) {
    ClipboardContents contents;
    const ui::Platform* platform = app.platform();
    if (platform == nullptr) return contents;
    const std::vector<std::string> wanted = {std::string(kFragmentMimeType),
                                             std::string(kHtmlMimeType), std::string(kRtfMimeType),
                                             std::string(kRtfOtherMimeType)};
    const std::optional<ui::ClipboardItem> item = platform->read_clipboard(wanted);
    if (!item) return contents;
    contents.text = item->text;
    if (const std::string* json = item->format(kFragmentMimeType)) {
        // JSON that fails to read leaves the fragment absent, so a paste can go on to the HTML.
        if (auto fragment = core::fragment_from_json(*json))
            contents.fragment = std::move(*fragment);
    }
    if (const std::string* html = item->format(kHtmlMimeType)) contents.html = *html;
    const std::string* rtf = item->format(kRtfMimeType);
    // The second name counts only when the first is absent.
    if (rtf == nullptr) rtf = item->format(kRtfOtherMimeType);
    if (rtf != nullptr) contents.rtf = *rtf;
    return contents;
}

}  // namespace penloft::canvas
