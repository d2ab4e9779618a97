// Where a test program writes the pictures it draws: a folder of the build tree, so that two
// checkouts testing at once never overwrite each other's. It is found from the test program's own
// folder, so that the compile commands hold no path of the clone.
#pragma once

#include <filesystem>
#include <string_view>

namespace penloft::test_pictures {

inline std::filesystem::path picture_path(std::string_view name) {
    const std::filesystem::path folder =
        std::filesystem::canonical("/proc/self/exe").parent_path() / PENLOFT_TEST_PICTURES;
    std::filesystem::create_directories(folder);
    return folder / name;
}

}  // namespace penloft::test_pictures
