// A document window on a file of a temporary folder, which the test types into and saves as a
// writer does, and the process's peak memory, for window tests that something hostile (a server,
// a settings file, a document) leaves answering: a typed key reaches the document and a save
// lands, and memory stays bounded. How fast a save lands is the benchmarks' to measure.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "penloft/app/shell/shell.h"
#include "tests/app/support/temp_folder.h"
#include "window_input_fixture.h"

namespace penloft::app::testing {

// The process's peak resident memory so far, in bytes, as the kernel counts it.
inline uint64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Starts the kernel's count of the peak again from what the process holds now, so that a later
// peak tells what came after this moment alone; answers that peak.
inline uint64_t restart_peak_count() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak_resident_bytes();
}

// The sanitizers pad every allocation and hold freed ones back, about tripling what a document
// of many small paragraphs takes, and make every step several times slower: their build allows
// for both before calling a window unbounded or stuck.
#ifdef __SANITIZE_ADDRESS__
constexpr uint64_t sanitizer_slowdown = 3;
#else
constexpr uint64_t sanitizer_slowdown = 1;
#endif

// Far below what one unbounded message took (3.1 GB), above a bounded one with the server's own
// copies and a sanitizer's quarantine.
constexpr uint64_t memory_bound = (uint64_t{512} << 20) * sanitizer_slowdown;

// Long enough for a save of a hostile document on a loaded two-core machine, so that only a
// window that stopped answering runs past it.
constexpr std::chrono::milliseconds answer_time{20'000 * sanitizer_slowdown};

class WindowOnAFileTest : public WindowInputTest {
protected:
    void SetUp() override {
        WindowInputTest::SetUp();
        folder_ = std::make_unique<TempFolder>();
    }

    // A window on a new file in the folder holding `words`.
    void show_file_with(std::string_view words) {
        show(shared::document::OpenDocument::new_untitled(1));
        type(entry(), words);
        save_as_the_file();
    }
    // Gives the window's document `path()` as its file.
    void save_as_the_file() {
        with_shell(entry(), [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            ASSERT_TRUE(shell.save_to_path(path(), cx));
        });
    }
    // Turns the event loop until `done`, at most `limit` of real time.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            frame();
            if (done()) return true;
        }
        return done();
    }
    // A key typed at the end of the document and Ctrl+S; answers the text the file is to hold.
    std::string type_at_the_end_and_save() {
        press(ctrl(Qt::Key_End));
        std::string typed_text = text() + "k";
        press(typed('k'));
        press(ctrl(Qt::Key_S));
        return typed_text;
    }
    // A key typed at the end of the document and Ctrl+S: both land.
    void type_and_save() {
        const std::string typed_text = type_at_the_end_and_save();
        EXPECT_TRUE(run_until([&] { return reopened_text(path()) == typed_text; }, answer_time))
            << "typed: " << text().substr(0, 200) << "; saved: " << reopened_text(path()).substr(0, 200);
    }
    std::filesystem::path path() const { return *folder_ / "Story.penloft.json"; }
    std::string status_line() { return shell().status_notices(app()).value_or(""); }

    std::unique_ptr<TempFolder> folder_;
};

}  // namespace penloft::app::testing
