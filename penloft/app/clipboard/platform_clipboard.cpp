/*
 * Carries clipboard contents between the document view's form and the platform's single item,
 * which holds plain text and a list of formats keyed by MIME type. Writing adds an entry for each
 * form present; reading asks for the known types and fills in those that are found. Without a
 * platform, a write does nothing and a read gives empty contents.
 */
#include "penloft/app/clipboard/platform_clipboard.h"

#include <string>
#include <utility>
#include <vector>

#include "penloft/app/clipboard/html_bytes.h"
#include "penloft/canvas/clipboard/framework_clipboard.h"
#include "ui/core/app.h"
#include "ui/window/clipboard.h"
#include "ui/window/platform.h"

namespace penloft::app::clipboard {

namespace {

// Data up to its first NUL: some programs end a format with one.
std::string_view before_nul(const std::string& data) {
    const std::string_view view(data);
    // With no NUL, find gives npos and substr keeps the whole text. The view points into `data`,
    // which must outlive it.
    return view.substr(0, view.find('\0'));
}

}  // namespace

void PlatformClipboard::write(canvas::ClipboardContents contents, ui::App& app) {
    ui::Platform* platform = app.platform();
    if (platform == nullptr) return;
    ui::ClipboardItem item{.text = std::move(contents.text), .formats = {}};
    if (contents.html)
        item.formats.push_back({std::string(canvas::kHtmlMimeType), std::move(*contents.html)});
    if (contents.rtf)
        item.formats.push_back({std::string(canvas::kRtfMimeType), std::move(*contents.rtf)});
    if (contents.fragment) {
        item.formats.push_back({std::string(canvas::kFragmentMimeType),
                                core::fragment_to_json(*contents.fragment)});
    }
    platform->write_clipboard(item);
}

canvas::ClipboardContents PlatformClipboard::read(ui::App& app) {
    canvas::ClipboardContents contents;
    const ui::Platform* platform = app.platform();
    if (platform == nullptr) return contents;
    const std::vector<std::string> wanted = {
        std::string(canvas::kFragmentMimeType), std::string(canvas::kHtmlMimeType),
        std::string(canvas::kRtfMimeType), std::string(canvas::kRtfOtherMimeType)};
    const std::optional<ui::ClipboardItem> item = platform->read_clipboard(wanted);
    // No item at all gives empty contents, not an error.
    if (!item) return contents;
    contents.text = item->text;
    // HTML goes through html_text, which handles both its encoding and a closing NUL; the other
    // two formats are only cut at the NUL.
    if (const std::string* html = item->format(canvas::kHtmlMimeType))
        contents.html = html_text(*html);
    const std::string* rtf = item->format(canvas::kRtfMimeType);
    // The second name is tried only when the first is absent: an RTF entry that is present but
    // empty still wins.
    if (rtf == nullptr) rtf = item->format(canvas::kRtfOtherMimeType);
    if (rtf != nullptr) contents.rtf = std::string(before_nul(*rtf));
    if (const std::string* json = item->format(canvas::kFragmentMimeType)) {
        // A fragment that does not read counts as none: the paste takes the next form.
        if (auto fragment = core::fragment_from_json(before_nul(*json)))
            contents.fragment = std::move(*fragment);
    }
    return contents;
}

void install_clipboard(ui::App& app) {
    app.set_global(InstalledClipboard{std::make_shared<PlatformClipboard>()});
}

}  // namespace penloft::app::clipboard
