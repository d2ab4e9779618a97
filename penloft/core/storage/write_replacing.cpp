#include "penloft/core/storage/write_replacing.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "penloft/core/model/clock.h"
#include "penloft/core/storage/file_descriptor.h"
#include "penloft/core/storage/last_error.h"

namespace penloft::core::storage {

namespace {

// Everything up to the rename, into a sibling that `dir` holds under `temp`. The sibling stays
// open and locked, so that no other save takes it for one a killed save left behind.
std::expected<FileDescriptor, std::error_code> write_sibling(int dir, const std::string& temp,
                                                             std::optional<mode_t> keep_mode,
                                                             vorn::ByteSpan bytes,
                                                             Durability durability) {
    FileDescriptor file(::openat(dir, temp.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                 keep_mode ? 0600 : 0666));
    if (!file.valid()) return std::unexpected(last_error());
    // Where locks are not offered, no save can tell the sibling is stale, so none removes it.
    (void)::flock(file.get(), LOCK_EX | LOCK_NB);
    if (keep_mode && ::fchmod(file.get(), *keep_mode) != 0) return std::unexpected(last_error());
    if (auto written = write_all(file.get(), bytes); !written)
        return std::unexpected(written.error());
    if (durability == Durability::Durable && ::fsync(file.get()) != 0)
        return std::unexpected(last_error());
    return file;
}

constexpr std::string_view kSiblingSuffix = ".saving";
constexpr size_t kUlidLength = 26;

// The part of `file_name` its siblings carry: all of it, unless the sibling's name would pass
// the 255 bytes a folder entry may have.
std::string_view sibling_stem(std::string_view file_name) {
    constexpr size_t room = 255 - (1 + 1 + kUlidLength + kSiblingSuffix.size());
    if (file_name.size() <= room) return file_name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(file_name[cut]) & 0xC0) == 0x80) --cut;
    return file_name.substr(0, cut);
}

// A name temporary_name gives for `file_name`, whatever the ULID.
bool is_sibling_of(std::string_view entry, std::string_view file_name) {
    const std::string_view stem = sibling_stem(file_name);
    if (entry.size() != 1 + stem.size() + 1 + kUlidLength + kSiblingSuffix.size()) return false;
    return entry.starts_with('.') && entry.substr(1, stem.size()) == stem &&
           entry[1 + stem.size()] == '.' && entry.ends_with(kSiblingSuffix) &&
           Ulid::parse(entry.substr(2 + stem.size(), kUlidLength)).has_value();
}

// Removes the siblings of `file_name` that no save holds locked: those of saves that were
// killed. Best effort; a sibling that cannot be looked at stays.
void remove_stale_siblings(int dir, std::string_view file_name) {
    const int listed = ::dup(dir);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    ::rewinddir(entries);
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(entries)) {
        if (is_sibling_of(entry->d_name, file_name)) stale.emplace_back(entry->d_name);
    }
    ::closedir(entries);
    for (const std::string& name : stale) {
        FileDescriptor sibling(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!sibling.valid() || ::fstat(sibling.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(sibling.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlinkat(dir, name.c_str(), 0);
    }
}

}  // namespace

std::string temporary_name(std::string_view file_name, const Ulid& ulid) {
    std::string name = ".";
    name += sibling_stem(file_name);
    name += '.';
    name += ulid.to_string();
    name += kSiblingSuffix;
    return name;
}

std::expected<void, std::error_code> write_replacing(const std::filesystem::path& target,
                                                     vorn::ByteSpan bytes, Durability durability) {
    const std::string name = target.filename().string();
    if (name.empty() || name == "." || name == "..")
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    const std::filesystem::path folder = target.parent_path();
    // Every step names the file relative to this one open folder, so that a folder renamed
    // meanwhile cannot split the sibling from the file it replaces.
    FileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return std::unexpected(last_error());

    std::optional<mode_t> keep_mode;
    struct stat old {};
    if (::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        keep_mode = old.st_mode & 07777;

    const std::string temp = temporary_name(name, clock::system_ulid());
    auto sibling = write_sibling(dir.get(), temp, keep_mode, bytes, durability);
    std::expected<void, std::error_code> done;
    if (!sibling)
        done = std::unexpected(sibling.error());
    else if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0)
        done = std::unexpected(last_error());
    // Once renamed, the bytes are the file's: a failing close cannot undo that.
    if (sibling) (void)sibling->close();
    if (!done) {
        // A sibling that exclusive creation refused is someone else's.
        if (done.error() != std::errc::file_exists) ::unlinkat(dir.get(), temp.c_str(), 0);
        return done;
    }
    if (durability == Durability::Unsynced) return {};
    remove_stale_siblings(dir.get(), name);
    // Some file systems cannot sync a folder; the rename is all they offer.
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return std::unexpected(last_error());
    if (::fsync(dir.get()) != 0 && errno != EINVAL) return std::unexpected(last_error());
    return {};
}

}  // namespace penloft::core::storage
