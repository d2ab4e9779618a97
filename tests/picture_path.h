// Where a test program writes the pictures it draws: a folder of the build tree, so that two
// checkouts testing at once never overwrite each other's.
#pragma once

#include <filesystem>
#include <string_view>

namespace penloft::test_pictures {

inline std::filesystem::path picture_path(std::string_view name) {
    const std::filesystem::path folder(PENLOFT_TEST_PICTURES);
    std::filesystem::create_directories(folder);
    return folder / name;
}

}  // namespace penloft::test_pictures
