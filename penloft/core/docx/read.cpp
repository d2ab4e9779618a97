/*
 * Reads a Word package into import blocks. The document part must be there; styles, numbering and
 * notes may be missing. Each part goes through one entry reader that checks it and charges its
 * size to a shared budget. Styles and numbering are read before the document, which needs both,
 * and reading the document collects the note references that decide which notes are appended. The
 * first failure ends the read with its reason as a format error.
 */
#include "penloft/core/docx/read.h"

#include <algorithm>

#include "penloft/core/docx/paragraph.h"
#include "penloft/core/docx/xml_reader.h"

namespace penloft::core::docx {
namespace {

constexpr std::string_view document_entry = "word/document.xml";
// Word writes a few dozen attributes on an element at most.
constexpr size_t max_attributes = 10'000;

import::ImportError refusal(std::string reason){
    // The steps below pass plain reason strings around; they become import errors here.
    return import::ImportError::Format{{}, std::move(reason)};
}  // namespace

// One entry of the package as UTF-8 text, counted against what the package may still expand
// to; none when the archive has no entry of that exact name.
class PackageEntries {
public:
    // Keeps references only, so the zip reader and the limits must outlive this object.
    PackageEntries(const storage::ZipReader& zip, const PackageLimits& limits)
        : zip_(zip), limits_(limits) {}

    std::expected<std::optional<std::string>, std::string> read_entry(std::string_view name) {
        const auto entry = zip_.find(name);
        // Two kinds of miss: a lookup that failed is an error, while an entry that isn't in the
        // archive is an empty value that the caller judges.
        if (!entry) return std::unexpected(std::string(name) + " is damaged");
        if (!*entry) return std::nullopt;
        storage::ZipEntryLimits limits = limits_.entry;
        // An entry gets its own limit or what is left of the total, whichever is smaller. With a
        // total of 100 and 60 used, the next may expand to at most 40.
        limits.max_bytes = std::min(limits.max_bytes, limits_.max_total_bytes - used_);
        auto bytes = zip_.read(**entry, limits);
        if (!bytes) return std::unexpected(std::string(name) + why_unreadable(bytes.error()));
        if (!vorn::is_utf8(*bytes)) return std::unexpected(std::string(name) + " is not UTF-8");
        // Checked on the raw text, before the caller hands it to an XML reader.
        if (has_element_crowded_past(vorn::as_text(*bytes), max_attributes))
            return std::unexpected("an element in " + std::string(name) + " has more than " +
                                   std::to_string(max_attributes) + " attributes");
        used_ += bytes->size();
        return std::string(vorn::as_text(*bytes));
    }

private:
    // Too large, in a form this reader does not take, or damaged.
    static const char* why_unreadable(std::error_code error) {
        if (error == std::errc::file_too_large) return " is too large to read";
        if (storage::is_encrypted(error)) return " is encrypted";
        if (storage::is_unsupported(error)) return " is compressed in a way that is not supported";
        return " is damaged";
    }

public:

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
    // A missing part is no error: lookups in the empty table find nothing, so paragraphs simply
    // get no heading or list from it.
    if (!*text) return Table{};
    return reader(**text);
}

// The referred notes' blocks after the document's, under a heading the writer can find.
std::expected<void, std::string> gather_notes(PackageEntries& entries, const StyleTable& styles,
                                              const Numbering& numbering,
                                              NoteReferences& references,
                                              std::vector<import::Block>& blocks) {
    if (references.order().empty()) return {};
    // Indexed by the footnote flag: 0 holds endnotes, 1 footnotes. Kept apart because the two
    // kinds are numbered separately, and the same id may occur in both.
    Notes by_kind[2];
    for (const bool footnote : {false, true}) {
        const std::string_view entry = footnote ? "word/footnotes.xml" : "word/endnotes.xml";
        auto text = entries.read_entry(entry);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) continue;
        auto notes = read_notes(**text, entry, styles, numbering, references);
        if (!notes) return std::unexpected(std::move(notes.error()));
        by_kind[footnote] = std::move(*notes);
    }
    bool headed = false;
    // Notes follow the order of their references, not their order in the parts. A reference whose
    // note is missing or empty adds nothing.
    for (const auto& [footnote, id] : references.order()) {
        const auto note = by_kind[footnote].find(id);
        if (note == by_kind[footnote].end() || note->second.empty()) continue;
        // Added with the first note that has blocks, so a document whose references all lead
        // nowhere gets no empty heading.
        if (!headed) blocks.push_back({{"Notes"}, {}, {}, 1});
        headed = true;
        std::ranges::move(note->second, std::back_inserter(blocks));
    }
    // Goes over the document's blocks again as well, which is harmless: numbers are counted afresh
    // from order, depth and kind. The heading is no list item, so lists in the notes don't
    // continue the document's last one.
    number_list_items(blocks);
    return {};
}

}  // namespace penloft::core::docx

import::ReadResult read(vorn::ByteSpan content){return read(content, PackageLimits{});
}

import::ReadResult read(vorn::ByteSpan content, const PackageLimits& limits){
    // The zip reader takes no bytes at all for an archive without entries.
    if (content.empty()) return std::unexpected(refusal("not a Word file"));
const auto zip = storage::ZipReader::open(content);
if (!zip) return std::unexpected(refusal("not a Word file"));
PackageEntries entries(*zip, limits);

auto document = entries.read_entry(document_entry);
if (!document) return std::unexpected(refusal(std::move(document.error())));
// The only part whose absence refuses the package.
if (!*document) return std::unexpected(refusal("no word/document.xml in it"));

// The parts are read one after another from the same budget, so a large document part leaves less
// for styles, numbering and notes.
const auto styles = read_table(entries, styles_entry, read_styles);
if (!styles) return std::unexpected(refusal(styles.error()));
const auto numbering = read_table(entries, numbering_entry, read_numbering);
if (!numbering) return std::unexpected(refusal(numbering.error()));

NoteReferences references;
auto blocks = read_document(**document, *styles, *numbering, references);
if (!blocks) return std::unexpected(refusal(std::move(blocks.error())));
// Must follow the reading of the document, which fills in the references; without any, it returns
// before opening the note parts.
if (auto gathered = gather_notes(entries, *styles, *numbering, references, *blocks); !gathered)
    return std::unexpected(refusal(std::move(gathered.error())));
return std::move(*blocks);
}

}  // namespace penloft::core::docx
