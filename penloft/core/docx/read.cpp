#include "penloft/core/docx/read.h"

#include <algorithm>

namespace penloft::core::docx {
namespace {

constexpr std::string_view document_entry = "word/document.xml";

import::ImportError refusal(std::string reason){
    return import::ImportError::Format{{}, std::move(reason)};
}  // namespace

// One entry of the package as UTF-8 text, counted against what the package may still expand
// to; none when the archive has no entry of that exact name.
class PackageEntries {
public:
    PackageEntries(const storage::ZipReader& zip, const PackageLimits& limits)
        : zip_(zip), limits_(limits) {}

    std::expected<std::optional<std::string>, std::string> read_entry(std::string_view name) {
        const std::string unreadable = std::string(name) + " could not be read";
        const auto entry = zip_.find(name);
        if (!entry) return std::unexpected(unreadable);
        if (!*entry) return std::nullopt;
        storage::ZipEntryLimits limits = limits_.entry;
        limits.max_bytes = std::min(limits.max_bytes, limits_.max_total_bytes - used_);
        auto bytes = zip_.read(**entry, limits);
        if (!bytes || !vorn::is_utf8(*bytes)) return std::unexpected(unreadable);
        used_ += bytes->size();
        return std::string(vorn::as_text(*bytes));
    }

private:
    const storage::ZipReader& zip_;
    const PackageLimits& limits_;
    uint64_t used_ = 0;
};

// An optional part read into its table; an empty table without the part.
template <class Table>
std::expected<Table, std::string> read_table(
    PackageEntries& entries, std::string_view name,
    std::expected<Table, std::string> (*reader)(std::string_view)) {
    auto text = entries.read_entry(name);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return Table{};
    return reader(**text);
}

}  // namespace penloft::core::docx

import::ReadResult read(vorn::ByteSpan content){return read(content, PackageLimits{});
}

import::ReadResult read(vorn::ByteSpan content, const PackageLimits& limits){
    const auto zip = storage::ZipReader::open(content);
if (!zip) return std::unexpected(refusal("not a Word file"));
PackageEntries entries(*zip, limits);

auto document = entries.read_entry(document_entry);
if (!document) return std::unexpected(refusal(std::move(document.error())));
if (!*document) return std::unexpected(refusal("no word/document.xml in it"));

const auto styles = read_table(entries, styles_entry, read_styles);
if (!styles) return std::unexpected(refusal(styles.error()));
const auto numbering = read_table(entries, numbering_entry, read_numbering);
if (!numbering) return std::unexpected(refusal(numbering.error()));

auto blocks = read_document(**document, *styles, *numbering);
if (!blocks) return std::unexpected(refusal(std::move(blocks.error())));
return std::move(*blocks);
}

}  // namespace penloft::core::docx
