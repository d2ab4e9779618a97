// What the tests of our files against other programs share: whether a program is installed,
// running it quietly, a folder of their own, the fixture's blocks, and text compared with its
// layout set aside.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "penloft/core/import/block.h"

namespace penloft::core::test::interop {

namespace fs = std::filesystem;
using import::Block;
using import::ListItem;

inline bool installed(const char* program) {
    return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

inline int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

inline Block line(std::string text, std::vector<import::BlockMark> marks = {}) {
    return Block{.lines = {std::move(text)}, .marks = std::move(marks), .list = {}, .heading = {}};
}

inline Block item(std::string text, uint32_t number, uint8_t depth, bool ordered) {
    Block block = line(std::move(text));
    block.list = ListItem{.number = number, .depth = depth, .ordered = ordered};
    return block;
}

inline Block heading(std::string text, uint8_t level) {
    Block block = line(std::move(text));
    block.heading = level;
    return block;
}

// The blocks of tests/data/docx/fixture.md, which the programs' own files are made from.
inline std::vector<Block> fixture_blocks() {
    constexpr Mark E = Mark::Emphasis, S = Mark::Strong;
    return {
        heading("A Title", 1),
        line("Some emphasis and strong text.", {{0, 5, 13, E}, {0, 18, 24, S}}),
        heading("Lists", 2),
        item("one", 1, 1, false),
        item("two", 2, 1, false),
        item("deeper", 1, 2, false),
        line("Between."),
        item("first", 1, 1, true),
        item("second", 2, 1, true),
        item("inner", 1, 2, true),
        item("third", 3, 1, true),
    };
}

// What a text shows once layout is set aside: lines without indentation, blank lines or a
// byte-order mark, bullets of any shape as "-".
inline std::vector<std::string> shown_lines(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string one; std::getline(in, one);) {
        const size_t start = one.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        one = one.substr(start, one.find_last_not_of(" \t\r") + 1 - start);
        for (const std::string_view bullet : {"\u2022 ", "\u25E6 ", "\u25AA ", "\u25CF "})
            if (one.starts_with(bullet)) one = "- " + one.substr(bullet.size());
        lines.push_back(one);
    }
    return lines;
}

// A temporary folder for each test, named after it.
class InteropTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("penloft-interop-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // LibreOffice converting every file in one start, with a profile of its own kept between
    // runs (making one costs more than a conversion); tests that run at once name their own, and
    // each build folder keeps its own, since two builds' tests may run at once on one machine.
    static int soffice_convert(const std::string& profile_name, const std::string& to,
                               const fs::path& out_dir, const std::vector<fs::path>& files) {
        const size_t build = std::hash<std::string>{}(fs::current_path().string());
        const fs::path profile =
            fs::temp_directory_path() / ("penloft-" + profile_name + "-" + std::to_string(build));
        std::string command = "soffice -env:UserInstallation=file://" + profile.string() +
                              " --headless --convert-to " + to + " --outdir " + quoted(out_dir);
        for (const fs::path& file : files)
            command += " " + quoted(file);
        return run(command);
    }

    fs::path folder_;
};

}  // namespace penloft::core::test::interop
