// A fresh folder per test under the system's temporary folder, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <unistd.h>

namespace penloft::shared::test {

class TempFolder : public ::testing::Test {
protected:
    // The process id, suite name and test name together keep test programs that run side by side
    // out of each other's folders. A folder left under the same name is removed first, so the test
    // starts with an empty one.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = std::filesystem::temp_directory_path() /
                  ("penloft-shared-" + std::to_string(::getpid()) + "-" + info->test_suite_name() +
                   "-" + info->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path path = folder_ / name;
        // The stream is a temporary, so it is flushed and closed when this statement ends, and the
        // file can be read as soon as the path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::ssize(bytes));
        return path;
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

}  // namespace penloft::shared::test
