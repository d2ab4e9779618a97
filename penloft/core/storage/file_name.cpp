/*
 * Turns a path into text to show: "notes/a.txt" gives "a.txt", while "notes/", whose filename is
 * empty, stays whole.
 */
#include "penloft/core/storage/file_name.h"

#include "penloft/core/plain_text/chars.h"

namespace penloft::core::storage {

std::string path_file_name(const std::filesystem::path& path) {
    const std::filesystem::path name = path.filename();
    return utf8_lossy(vorn::as_bytes((name.empty() ? path : name).native()));
}

}  // namespace penloft::core::storage
