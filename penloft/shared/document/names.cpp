/*
 * Works out what a document is called from the first source its record has: file, given name,
 * import source, then number. title and window_title build on file_name and base_name, so a change
 * to that order reaches them too.
 */
#include <fmt/format.h>

#include "penloft/core/plain_text/chars.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/shared/document/open_document.h"

namespace penloft::shared::document {

namespace {

// The file name up to its last "."; whole when it has none or its only "." comes first.
std::string stem_text(const std::filesystem::path& path) {
    // A path ending in a separator has no file name, so the whole path serves.
    if (path.filename().empty()) return core::utf8_lossy(vorn::as_bytes(path.native()));
    return core::utf8_lossy(vorn::as_bytes(path.filename().stem().native()));
}

}  // namespace

std::string OpenDocument::base_name() const {
    if (path_) return core::storage::path_file_name(*path_);
    if (name_) return *name_;
    if (import_source_) return stem_text(*import_source_);
    if (untitled_number_ == 1) return "Untitled";
    return fmt::format("Untitled {}", untitled_number_);
}

std::string OpenDocument::file_name() const {
    if (path_) return core::storage::path_file_name(*path_);
    return base_name() + ".penloft";
}

std::string OpenDocument::title() const {
    std::string name = file_name();
    for (const std::string_view suffix : {".penloft.json", ".penloft"}) {
        if (name.ends_with(suffix)) {
            // Cutting just the suffix keeps earlier dots: "v1.2.penloft" gives "v1.2".
            name.resize(name.size() - suffix.size());
            return name;
        }
    }
    // Reached for a file with another extension: "notes.txt" gives "notes".
    return stem_text(name);
}

std::string OpenDocument::window_title() const {
    return base_name() + " \u2014 Penloft";
}

}  // namespace penloft::shared::document
