#include "penloft/core/plain_text/chars.h"
#include "penloft/shared/document/open_document.h"
#include "penloft/shared/document/rename_file.h"

namespace penloft::shared::document {

namespace fs = std::filesystem;

namespace {

// What follows the title in the file's own name, taken from its bytes: the title shown may
// have had invalid sequences replaced.
std::string suffix_after_title(const fs::path& path) {
    const std::string name = path.filename().native();
    for (const std::string_view suffix : {".penloft.json", ".penloft"})
        if (name.ends_with(suffix)) return std::string(suffix);
    return name.substr(path.filename().stem().native().size());
}

}  // namespace

std::expected<RenameOutcome, RenameError> OpenDocument::rename(std::string_view wanted) {
    const std::string name(core::trim_white_space(wanted));
    if (name.empty()) return std::unexpected(RenameError::Empty{});
    // ":" is refused for files that travel to systems that read it as a drive; "/" and NUL
    // cannot stand in a file name here.
    if (const size_t at = name.find_first_of(std::string_view(":/\0", 3)); at != std::string::npos)
        return std::unexpected(RenameError::Forbidden{static_cast<char32_t>(name[at])});
    if (name == "." || name == "..") return std::unexpected(RenameError::NotAFileName{name});
    if (name == title()) return RenameOutcome{RenameOutcome::Unchanged{}};
    if (!path_) {
        name_ = name;
        return RenameOutcome{RenameOutcome::Named{name}};
    }

    const std::string new_file_name = name + suffix_after_title(*path_);
    const fs::path target = path_->parent_path() / new_file_name;
    if (auto renamed = rename_file(*path_, target); !renamed) {
        if (renamed.error() == std::errc::file_exists)
            return std::unexpected(RenameError::Exists{new_file_name});
        return std::unexpected(RenameError::Failed{new_file_name, renamed.error()});
    }
    RenameOutcome::Moved moved{*path_, target};
    path_ = target;
    follow_lock();
    return RenameOutcome{std::move(moved)};
}

void OpenDocument::apply_rename(const RenameOutcome& outcome) {
    if (const auto* named = std::get_if<RenameOutcome::Named>(&outcome.value)) {
        name_ = named->name;
    } else if (const auto* moved = std::get_if<RenameOutcome::Moved>(&outcome.value)) {
        if (path_ && *path_ == moved->from) {
            path_ = moved->to;
            follow_lock();
        }
    }
}

}  // namespace penloft::shared::document
