#include "penloft/shared/document/rename_file.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "penloft/core/model/clock.h"

namespace penloft::shared::document {

namespace fs = std::filesystem;

namespace {

// Unicode lower case where the name is UTF-8, its bytes as they are otherwise.
std::string lower_case(const std::string& name) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    if (text.isBogus()) return name;
    std::string lowered;
    text.toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

bool folder_lists(const fs::path& folder, const fs::path& name, std::error_code& error) {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name) return true;
    return false;
}

// rename(2) replaces what it finds at `to`; this never does.
RenameFileResult move_without_replacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(std::error_code(errno, std::system_category()));
    // A file system without the flag: the nearest we can do is to look first.
    std::error_code error;
    if (fs::exists(fs::symlink_status(to, error)))
        return std::unexpected(std::make_error_code(std::errc::file_exists));
    if (::rename(from.c_str(), to.c_str()) == 0) return {};
    return std::unexpected(std::error_code(errno, std::system_category()));
}

}  // namespace

RenameFileResult rename_file(const fs::path& from, const fs::path& to) {
    std::error_code error;
    const fs::file_status there = fs::symlink_status(to, error);
    if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(error);
    if (!fs::exists(there)) return move_without_replacing(from, to);

    const auto refused = std::make_error_code(std::errc::file_exists);
    if (lower_case(from.filename().native()) != lower_case(to.filename().native()))
        return std::unexpected(refused);
    const bool listed =
        folder_lists(to.parent_path().empty() ? "." : to.parent_path(), to.filename(), error);
    if (error) return std::unexpected(error);
    if (listed) return std::unexpected(refused);
    // Whatever answers to `to` must be this very file, seen through a name that ignores case.
    if (!fs::equivalent(from, to, error)) return std::unexpected(error ? error : refused);
    return rename_through_hidden_name(from, to);
}

RenameFileResult rename_through_hidden_name(const fs::path& from, const fs::path& to) {
    const fs::path hidden =
        from.parent_path() /
        ("." + from.filename().native() + "." + core::clock::new_ulid().to_string() + ".renaming");
    if (auto moved = move_without_replacing(from, hidden); !moved) return moved;
    auto moved = move_without_replacing(hidden, to);
    // Should even the way back fail, the file stays whole under the hidden name.
    if (!moved) (void)move_without_replacing(hidden, from);
    return moved;
}

}  // namespace penloft::shared::document
