// A copied fragment in the clipboard's other formats, and the whole document as Markdown.
#include "penloft/core/export/blocks.h"
#include "penloft/core/export/plain_text.h"
#include "penloft/core/html/writer.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/rtf/writer.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// Wraps the fragment's nodes in a temporary document under a root with a fresh id, because the
// block export takes a tree and a document. The fragment's own configuration and marks are used,
// so the result does not depend on any session's state.
std::expected<std::vector<import::Block>, ConfigurationError> fragment_blocks(
    const Fragment& fragment) {
    const Document document{
        SeqNode{clock::new_ulid(), fragment.nodes}, fragment.configuration, {}, {}, fragment.marks};
    return export_::blocks(document.root, document.configuration, document);
}

}  // namespace

// Like the HTML and plain text versions, this hands a configuration error from the block export to
// the caller unchanged.
std::expected<std::string, ConfigurationError> Session::selection_rtf(const Fragment& fragment) {
    auto blocks = fragment_blocks(fragment);
    if (!blocks) return std::unexpected(blocks.error());
    return rtf::write(*blocks);
}

std::expected<std::string, ConfigurationError> Session::selection_html(const Fragment& fragment) {
    auto blocks = fragment_blocks(fragment);
    if (!blocks) return std::unexpected(blocks.error());
    return html::write(*blocks);
}

std::expected<std::string, ConfigurationError> Session::selection_plain_text(
    const Fragment& fragment) {
    auto blocks = fragment_blocks(fragment);
    if (!blocks) return std::unexpected(blocks.error());
    std::string text = export_::plain_text(*blocks);
    // Removes one newline at most: text ending in two keeps the first.
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

std::expected<std::string, ConfigurationError> Session::markdown(
    const DocNode& root, const AltConfiguration& configuration, const MarksMap& marks) {
    auto text = markdown::write(root, configuration, marks);
    // Ends the text with a newline, but leaves an empty result empty and an error untouched.
    if (text && !text->empty()) *text += '\n';
    return text;
}

}  // namespace penloft::core
