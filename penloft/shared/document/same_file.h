// Whether two paths name one file. Any thread.
#pragma once

#include <filesystem>

namespace penloft::shared::document {

// Two paths name the same file when they are equal as paths, or when both exist and lie on the
// same device with the same inode (links, relative forms and other spellings of one file).
bool same_file(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace penloft::shared::document
