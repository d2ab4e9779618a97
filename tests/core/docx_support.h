// DOCX packages written out in tests: parts wrapped in their root elements and zipped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/core/storage/zip_writer.h"

namespace penloft::core::test {

// The four XML builders below bind the prefix w to this namespace, so the fragments passed to them
// can use w: names without declaring it.
inline constexpr std::string_view w_namespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// `body` inside <w:document><w:body>, with the prefix w bound to the main namespace.
inline std::string document_xml(std::string_view body) {
    return "<?xml version=\"1.0\"?><w:document xmlns:w=\"" + std::string(w_namespace) +
           "\"><w:body>" + std::string(body) + "</w:body></w:document>";
}

// The fragment goes in as written, with no escaping, so a test controls the exact markup the
// reader sees.
inline std::string styles_xml(std::string_view styles) {
    return "<w:styles xmlns:w=\"" + std::string(w_namespace) + "\">" + std::string(styles) +
           "</w:styles>";
}

inline std::string numbering_xml(std::string_view numbering) {
    return "<w:numbering xmlns:w=\"" + std::string(w_namespace) + "\">" + std::string(numbering) +
           "</w:numbering>";
}

// The root name fills both the opening and the closing tag: "footnotes" gives a w:footnotes
// element, "endnotes" a w:endnotes one.
inline std::string notes_xml(std::string_view root, std::string_view notes) {
    return "<w:" + std::string(root) + " xmlns:w=\"" + std::string(w_namespace) + "\">" +
           std::string(notes) + "</w:" + std::string(root) + ">";
}

// A part left at nullopt gets no entry in the zip, while an empty string still makes an entry with
// no content.
struct Package {
    std::optional<std::string> document = std::nullopt;
    std::optional<std::string> styles = std::nullopt;
    std::optional<std::string> numbering = std::nullopt;
    std::optional<std::string> footnotes = std::nullopt;
    std::optional<std::string> endnotes = std::nullopt;
};

// Only the parts under word/ are written, in this fixed order, with no content types or
// relationships entry beside them.
inline vorn::Bytes zip_package(const Package& parts) {
    storage::ZipWriter zip;
    if (parts.document) zip.add("word/document.xml", *parts.document);
    if (parts.styles) zip.add("word/styles.xml", *parts.styles);
    if (parts.numbering) zip.add("word/numbering.xml", *parts.numbering);
    if (parts.footnotes) zip.add("word/footnotes.xml", *parts.footnotes);
    if (parts.endnotes) zip.add("word/endnotes.xml", *parts.endnotes);
    return zip.finish();
}

}  // namespace penloft::core::test
