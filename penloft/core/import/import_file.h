// Files in other formats become documents here: the file's extension picks a reader, the
// reader makes blocks, and the blocks make the document. Calling thread.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/import/block.h"
#include "penloft/core/import/import_error.h"
#include "penloft/core/model/document.h"
#include "vorn/common/bytes.h"

namespace penloft::core::import {

using ReadResult = std::expected<std::vector<Block>, ImportError>;
// What a reader read otherwise than the file has it, one sentence each, for the writer to see.
using Notices = std::vector<std::string>;
// A file's whole content to blocks; a refusal is a Format error with an empty name. `notices`,
// where given, gets what the reader had to read otherwise.
using Reader = ReadResult (*)(vorn::ByteSpan content, Notices* notices);

struct ReaderRow {
    // Lower case, without the dot.
    std::string_view extension;
    Reader reader;
};

// The import table, in lookup order.
std::span<const ReaderRow> readers();

// The reader of the file name's extension (after its last dot, ASCII letters in any case), or
// none: also for a name without a dot, one whose only dot leads it, and one ending in a dot.
Reader reader_for(const std::filesystem::path& path);

struct Imported {
    Document document;
    // The reader's notices, in the order it made them.
    Notices notices;
};

// The file read whole and through its reader into a fresh document. NoReader without opening
// the file; Read for the system's failure; a reader's refusal as Format with the file's name.
std::expected<Imported, ImportError> import_file(const std::filesystem::path& path);

// Text (decoded as `decoded_text` does, with its notice) without a leading byte-order mark or
// control characters but tab and line ends: each paragraph a block of its lines, or, where no
// line is blank, each line a block. Never refuses.
ReadResult read_plain_text(vorn::ByteSpan content, Notices* notices = nullptr);
// Markdown text (decoded as `decoded_text` does) read as `markdown::read` does, with the
// notices of both. Never refuses.
ReadResult read_markdown(vorn::ByteSpan content, Notices* notices = nullptr);
// `docx::read` and `rtf::read` as rows of the table; they notice nothing.
ReadResult read_docx(vorn::ByteSpan content, Notices* notices = nullptr);
ReadResult read_rtf(vorn::ByteSpan content, Notices* notices = nullptr);

// Each paragraph of text whose line ends are LF a block of its lines, without marks.
std::vector<Block> paragraph_blocks(std::string_view text);

}  // namespace penloft::core::import
