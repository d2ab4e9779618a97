/*
 * Compares spellings first, then the device and inode that stat reports after following links.
 */
#include "penloft/shared/document/same_file.h"

#include <sys/stat.h>

namespace penloft::shared::document {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Needs no disk access, so it holds even where nothing exists.
    if (a.lexically_normal() == b.lexically_normal()) return true;
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace penloft::shared::document
