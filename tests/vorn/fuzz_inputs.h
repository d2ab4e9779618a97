// The inputs a fuzzer kept for one harness (tests/data/fuzz/<harness>/), replayed as regression
// cases. Files named "seed-..." are well-formed inputs; the others are what fuzzing found.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vorn/common/bytes.h"
#include "tests/data_folder.h"

namespace vorn::testing {

struct FuzzInput {
    std::string name;
    Bytes bytes;
    bool seed = false;
};

// Calls `check` (const FuzzInput&) for every file of `folder` under the test data, each under
// a trace of its file name, and fails the test when there is none. Returns how many there were.
template <class Check>
size_t for_each_kept_input(const std::filesystem::path& folder, Check&& check) {
    const auto dir = test_data_folder() / folder;
    size_t files = 0;
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        FuzzInput input{entry.path().filename().string(), {}, false};
        input.seed = input.name.starts_with("seed-");
        std::ifstream in(entry.path(), std::ios::binary);
        input.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        SCOPED_TRACE(input.name);
        check(input);
        ++files;
    }
    EXPECT_GT(files, 0u);
    return files;
}

// Calls `check` (const FuzzInput&) for every kept input of `harness`, as for_each_kept_input.
template <class Check>
size_t for_each_fuzz_input(const std::string& harness, Check&& check) {
    return for_each_kept_input(std::filesystem::path("fuzz") / harness, std::forward<Check>(check));
}

}  // namespace vorn::testing
