// The folder of the tests' data files, found from the test program's own folder: the compile
// commands then hold no path of the clone, and every clone shares the compiler cache.
#pragma once

#include <filesystem>

inline std::filesystem::path test_data_folder() {
    return std::filesystem::canonical("/proc/self/exe").parent_path() / PENLOFT_TEST_DATA_FROM_PROGRAM;
}
