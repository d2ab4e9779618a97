#include "penloft/core/export/free_names.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>

#include "penloft/core/export/entry_name.h"

namespace penloft::core::export_ {

namespace {

// The name made one entry, cut so that its number still fits after it.
std::string candidate(const std::string& name, uint64_t number) {
    if (number < 2) return entry_name(name, 0);
    const std::string suffix = " " + std::to_string(number);
    return entry_name(name, suffix.size()) + suffix;
}

}  // namespace

std::filesystem::path free_path(const std::filesystem::path& folder, const std::string& name) {
    for (uint64_t number = 1;; ++number) {
        const std::filesystem::path path = folder / candidate(name, number);
        // A dangling link counts as taken: writing to it would create its target.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return path;
    }
}

std::expected<std::filesystem::path, std::error_code> make_free_folder(
    const std::filesystem::path& parent, const std::string& name) {
    for (uint64_t number = 1;; ++number) {
        const std::filesystem::path path = parent / candidate(name, number);
        if (::mkdir(path.c_str(), 0777) == 0) return path;
        if (errno != EEXIST)
            return std::unexpected(std::error_code(errno, std::generic_category()));
    }
}

}  // namespace penloft::core::export_
