// Small files shaped to cost a reader far more than their size: deep nesting, endless
// attributes, long chains, binary data. The tests read them under a bound on memory; the benchmarks time them.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "docx_support.h"

namespace penloft::core::test {

inline std::string repeated(std::string_view piece, size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Each opening run followed by a word, each closing run after one: `depth` marks inside each
// other, with text at every level.
inline std::string nested_delimiters(std::string_view delimiter, size_t depth) {
    const std::string open = std::string(delimiter) + "a ";
    const std::string close = "a" + std::string(delimiter) + " ";
    return repeated(open, depth) + repeated(close, depth);
}

// Inline tags of a mark inside each other, with text at every level.
inline std::string nested_tags(std::string_view name, size_t depth) {
    return repeated("<" + std::string(name) + ">a ", depth) +
           repeated("a</" + std::string(name) + "> ", depth);
}

// Block quotes inside each other, then lines that continue the innermost paragraph lazily.
inline std::string nested_quotes(size_t depth) {
    return repeated(">", depth) + " x\n" + repeated("y\n", depth);
}

// A list item holding a list item, `depth` deep on one line, then lines continuing it.
inline std::string nested_list_markers(size_t depth) {
    return repeated("- ", depth) + "x\n" + repeated("y\n", depth);
}

// Links whose text holds a link: `[` `depth` times, a word, then `](u)` as often.
inline std::string nested_links(size_t depth) {
    return repeated("[", depth) + "a" + repeated("](u)", depth);
}

// `count` paragraphs of one short word each, four bytes a paragraph.
inline std::string tiny_paragraphs(size_t count) {
    return repeated("ab\n\n", count);
}

// One paragraph of about `bytes` bytes: words of varied length, without a line end.
inline std::string one_long_paragraph(size_t bytes) {
    static constexpr std::string_view words[] = {"the ", "orchard ", "stood ", "in ", "rows, ",
                                                 "bent ", "toward ", "a ", "river. "};
    std::string text;
    text.reserve(bytes + 8);
    for (size_t i = 0; text.size() < bytes; ++i)
        text += words[i % std::size(words)];
    return text;
}

// A Word document whose one run carries `count` attributes.
inline vorn::Bytes crowded_run_docx(size_t count) {
    std::string run = "<w:r";
    for (size_t i = 0; i < count; ++i)
        run += " a" + std::to_string(i) + "=\"\"";
    run += "><w:t>x</w:t></w:r>";
    return zip_package({.document = document_xml("<w:p>" + run + "</w:p>")});
}

// A Word document of `runs` runs in a character style based on a chain of `length` styles.
inline vorn::Bytes style_chain_docx(size_t length, size_t runs) {
    std::string styles;
    for (size_t i = 0; i < length; ++i)
        styles += "<w:style w:styleId=\"s" + std::to_string(i) + "\"><w:basedOn w:val=\"s" +
                  std::to_string(i + 1) + "\"/></w:style>";
    const std::string run = "<w:r><w:rPr><w:rStyle w:val=\"s0\"/></w:rPr><w:t>x</w:t></w:r>";
    return zip_package({.document = document_xml("<w:p>" + repeated(run, runs) + "</w:p>"),
                        .styles = styles_xml(styles)});
}

// RTF holding `bytes` of binary data by "\bin", of every byte value, braces among them.
inline std::string binary_rtf(size_t bytes) {
    std::string data(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<char>(i * 7);
    return "{\\rtf1 a{\\pict\\bin" + std::to_string(bytes) + " " + data + "}b}";
}

}  // namespace penloft::core::test
