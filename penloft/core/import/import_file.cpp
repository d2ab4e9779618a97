/*
 * Picks a reader by file extension, runs it on the file's bytes and turns the resulting blocks
 * into a document. The readers share one signature so that the table can hold them; those here are
 * thin adapters, except the plain text one, which decides by itself what a paragraph is. Failures
 * come back as values and carry the file's name.
 */
#include "penloft/core/import/import_file.h"

#include <array>
#include <string>

#include "penloft/core/docx/read.h"
#include "penloft/core/import/clean_text.h"
#include "penloft/core/import/line_ends.h"
#include "penloft/core/import/text_encoding.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/core/storage/read_file.h"

namespace penloft::core::import {

namespace {

// Extensions must be in lower case, since the lookup lowers only the file's own.
constexpr std::array<ReaderRow, 6> table = {{
    {"txt", read_plain_text},
    {"text", read_plain_text},
    {"md", read_markdown},
    {"markdown", read_markdown},
    {"docx", read_docx},
    {"rtf", read_rtf},
}};

}  // namespace

std::span<const ReaderRow> readers() {
    return table;
}

Reader reader_for(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const size_t dot = name.rfind('.');
    // A dot at the start marks a hidden file, not an extension: ".txt" has no reader, while
    // "a.b.TXT" finds the one for "txt".
    if (name.empty() || name == ".." || dot == std::string::npos || dot == 0) return nullptr;
    const std::string_view extension = std::string_view(name).substr(dot + 1);
    if (!vorn::is_utf8(vorn::as_bytes(extension))) return nullptr;
    const std::string lower = lower_ascii(extension);
    for (const ReaderRow& row : table)
        if (row.extension == lower) return row.reader;
    return nullptr;
}

std::expected<Imported, ImportError> import_file(const std::filesystem::path& path) {
    std::string name = storage::path_file_name(path);
    // Chosen before the file is read, so an unsupported file costs no reading.
    const Reader reader = reader_for(path);
    if (!reader) return std::unexpected(ImportError::NoReader{std::move(name)});
    const auto content = storage::read_file(path);
    if (!content) return std::unexpected(ImportError::Read{std::move(name), content.error()});
    Notices notices;
    auto blocks = reader(*content, &notices);
    if (!blocks) {
        // Readers see only bytes and cannot know the name, so their refusal is rebuilt with it.
        // Other errors pass unchanged.
        if (const auto* refused = blocks.error().get<ImportError::Format>())
            return std::unexpected(ImportError::Format{std::move(name), refused->reason});
        return std::unexpected(std::move(blocks.error()));
    }
    return Imported{to_document(*blocks), std::move(notices)};
}

std::vector<Block> paragraph_blocks(std::string_view text) {
    std::vector<Block> blocks;
    for (const std::string_view paragraph : split_paragraphs(text)) {
        Block& block = blocks.emplace_back();
        size_t start = 0;
        while (true) {
            const size_t end = paragraph.find('\n', start);
            // Without a further line end, end - start is still larger than what is left, and
            // substr stops at the paragraph's end. An empty paragraph gives one empty line.
            block.lines.emplace_back(paragraph.substr(start, end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }
    return blocks;
}

ReadResult read_plain_text(vorn::ByteSpan content, Notices* notices) {
    // Controls go before the test for blank lines, so a line holding nothing else counts as blank.
    // Keep the calls in one expression: a view passed between them may point into a temporary.
    const std::string text = normalize_line_ends(
        without_controls(without_byte_order_mark(decoded_text(content, notices))));
    // A file without a blank line anywhere was written a line per paragraph.
    if (text.find("\n\n") != std::string::npos || text.find('\n') == std::string::npos)
        return paragraph_blocks(text);
    std::vector<Block> blocks;
    std::string_view rest = std::string_view(text);
    // The final line end closes the last line and opens no new one: "a\nb\n" gives two blocks, not
    // three.
    if (rest.ends_with('\n')) rest.remove_suffix(1);
    // The "<=" lets empty text through once, so a file of a single line end gives one empty
    // paragraph. The last piece sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find('\n', start), rest.size());
        blocks.push_back({{std::string(rest.substr(start, end - start))}, {}, {}, {}});
        start = end + 1;
    }
    return blocks;
}

ReadResult read_markdown(vorn::ByteSpan content, Notices* notices) {
    return markdown::read(decoded_text(content, notices), notices);
}

// The format gets the raw bytes, with no text decoding first, and adds no notices.
ReadResult read_docx(vorn::ByteSpan content, Notices*) {
    return docx::read(content);
}

ReadResult read_rtf(vorn::ByteSpan content, Notices*) {
    return rtf::read(content);
}

}  // namespace penloft::core::import
