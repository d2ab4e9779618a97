/*
 * Picks the writer for a format and returns its output as bytes, passing on a configuration error
 * before anything is written.
 */
#include "penloft/core/export/export.h"

#include "penloft/core/docx/write.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/export/plain_text.h"
#include "penloft/core/session/session.h"

namespace penloft::core::export_ {

namespace {

vorn::Bytes text_bytes(const std::string& text) {
    return vorn::Bytes(text.begin(), text.end());
}

}  // namespace

std::expected<vorn::Bytes, ConfigurationError> export_(Format format, const DocNode& root,
                                                       const AltConfiguration& configuration,
                                                       const Document& document) {
    // Markdown is made straight from the document tree and the marks; it does not go through the
    // blocks that the other two formats share.
    if (format == Format::Markdown) {
        auto text = Session::markdown(root, configuration, document.marks);
        if (!text) return std::unexpected(text.error());
        return text_bytes(*text);
    }
    auto cut = blocks(root, configuration, document);
    if (!cut) return std::unexpected(cut.error());
    if (format == Format::PlainText) return text_bytes(plain_text(*cut));
    // Reached by every format value other than Markdown and PlainText, so a new format needs its
    // own branch above.
    return docx::write(*cut);
}

}  // namespace penloft::core::export_
