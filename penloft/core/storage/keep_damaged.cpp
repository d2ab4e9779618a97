/*
 * Saves bytes under a new name derived from an existing file's name. keep_copy goes through the
 * numbered names in order: write_new tries to create each one, and when the name is taken, holds
 * compares that file with the bytes. Keeping the same content twice under one reason and date
 * therefore gives back the copy already there. An error other than a taken name ends the search.
 */
#include "penloft/core/storage/keep_damaged.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "penloft/core/storage/last_error.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/write_replacing.h"

namespace penloft::core::storage {

namespace fs = std::filesystem;

namespace {

// Copies past this many of one date mean something keeps writing them; stop there.
constexpr unsigned max_copies = 100;

std::pair<std::string_view, std::string_view> title_and_rest(std::string_view name) {
    // "Story.penloft.json" splits into "Story" and ".penloft.json"; going by the last dot would
    // leave "Story.penloft" as the title.
    for (const std::string_view suffix : {".penloft.json", ".penloft"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return {name.substr(0, name.size() - suffix.size()), suffix};
    }
    const size_t dot = name.rfind('.');
    // A leading dot belongs to the title: ".notes" has no rest, while "a.tar.gz" gives "a.tar" and
    // ".gz".
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::expected<void, std::error_code> write_new(const fs::path& path, vorn::ByteSpan bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    std::error_code error;
    for (vorn::ByteSpan left = bytes; !left.empty() && !error;) {
        const ssize_t n = ::write(fd, left.data(), left.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? last_error() : std::make_error_code(std::errc::io_error);
            break;
        }
        left = left.subspan(static_cast<size_t>(n));
    }
    if (!error && ::fsync(fd) != 0) error = last_error();
    if (::close(fd) != 0 && !error) error = last_error();
    // A failed open has returned above, so the file removed here is one this call created. Left in
    // place, a partial copy would use up its name.
    if (error) {
        ::unlink(path.c_str());
        return std::unexpected(error);
    }
    return {};
}

bool holds(const fs::path& path, vorn::ByteSpan bytes) {
    const auto existing = read_file(path, bytes.size());
    return existing && std::equal(existing->begin(), existing->end(), bytes.begin(), bytes.end());
}

}  // namespace

std::string kept_copy_name(std::string_view file_name, std::string_view reason,
                           std::string_view date, unsigned copy) {
    const auto [title, rest] = title_and_rest(file_name);
    if (copy <= 1) return fmt::format("{} ({} {}){}", title, reason, date, rest);
    return fmt::format("{} ({} {} {}){}", title, reason, date, copy, rest);
}

std::expected<fs::path, std::error_code> keep_copy(const fs::path& path, vorn::ByteSpan bytes,
                                                   std::string_view reason, std::string_view date) {
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().native();
    for (unsigned copy = 1; copy <= max_copies; ++copy) {
        const fs::path kept = folder / kept_copy_name(name, reason, date, copy);
        auto written = write_new(kept, bytes);
        // A bare name such as "Story.penloft" has an empty parent path, so "." is synced in its
        // stead.
        if (written) {
            (void)sync_folder(folder.empty() ? fs::path(".") : folder);
            return kept;
        }
        if (written.error() != std::errc::file_exists) return std::unexpected(written.error());
        if (holds(kept, bytes)) return kept;
    }
    // All 100 names are taken, and none of those files was found to hold these bytes.
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace penloft::core::storage
