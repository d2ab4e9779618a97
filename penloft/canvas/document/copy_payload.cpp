/*
 * Assembles a copied selection in its several formats, starting from the raw characters and
 * replacing them when the fragment's own plain-text writer succeeds.
 */
#include "penloft/canvas/document/copy_payload.h"

#include "penloft/core/session/session.h"

namespace penloft::canvas::document {

ClipboardContents contents_for_copy(std::string text, std::optional<core::Fragment> fragment) {
    ClipboardContents contents;
    contents.text = std::move(text);
    if (fragment) {
        if (auto plain = core::Session::selection_plain_text(*fragment)) contents.text = std::move(*plain);
        if (auto html = core::Session::selection_html(*fragment)) contents.html = std::move(*html);
        if (auto rtf = core::Session::selection_rtf(*fragment)) contents.rtf = std::move(*rtf);
    }
    // Moved last, because the three writers above still read the fragment.
    contents.fragment = std::move(fragment);
    return contents;
}

}  // namespace penloft::canvas::document
