// A document window while a sharing server or an update server misbehaves on purpose, on the
// loopback address: whatever the server does, a typed key reaches the document and a save lands
// within a second, and the program's memory stays bounded. A server edit that removes most of
// the document keeps the file as it was beside it first.
#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/app/sharing/qt_transport.h"
#include "penloft/app/sharing/sharing_server.h"
#include "penloft/app/sharing/transport.h"
#include "penloft/app/updates/updater.h"
#include "penloft/core/storage/keep_damaged.h"
#include "penloft/shared/document/local_date.h"
#include "tests/app/sharing/channel_server.h"
#include "tests/app/support/loopback_server.h"
#include "tests/app/support/temp_folder.h"
#include "vorn/doc/export.h"
#include "window_input_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// The process's peak resident memory so far, in bytes, as the kernel counts it.
uint64_t peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Far below what one unbounded message took (3.1 GB), above a bounded one with the server's own
// copies and a sanitizer's quarantine.
constexpr uint64_t memory_bound = uint64_t{512} << 20;

// A window on a file, which the test types into and saves.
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
    // A key typed at the end of the document and Ctrl+S: both land within a second.
    void type_and_save_within_a_second() {
        press(ctrl(Qt::Key_End));
        const std::string before = text();
        press(typed('k'));
        press(ctrl(Qt::Key_S));
        EXPECT_TRUE(run_until([&] { return reopened_text(path()) == before + "k"; }, 1000ms))
            << "typed: " << text() << "; saved: " << reopened_text(path());
    }
    std::filesystem::path path() const { return *folder_ / "Story.penloft.json"; }
    std::string status_line() { return shell().status_notices(app()).value_or(""); }

    std::unique_ptr<TempFolder> folder_;
};

class HostileServerWindowTest : public WindowOnAFileTest {
protected:
    void SetUp() override {
        WindowOnAFileTest::SetUp();
        serve_afresh();
    }
    void TearDown() override {
        server_.reset();
        WindowOnAFileTest::TearDown();
    }

    // A new server, which the next share reaches, and a new folder.
    void serve_afresh() {
        server_ = std::make_unique<sharing::testing::ChannelServer>();
        folder_ = std::make_unique<TempFolder>();
        app().set_global(sharing::SharingServer{server_->address(), [](std::string address) {
                                                    return sharing::qt_connect(std::move(address));
                                                }});
    }
    // A window on a file holding `words`, shared with the server.
    void share_file_with(std::string_view words) {
        show_file_with(words);
        command(SharePenloft{});
    }

    std::unique_ptr<sharing::testing::ChannelServer> server_;
};

TEST_F(HostileServerWindowTest, TheWindowTakesKeysAndSavesWhateverTheServerDoes) {
    const struct {
        std::string name;
        // Set before the share.
        std::function<void(sharing::testing::ChannelServer&)> prepare;
        // After the share, while the window works.
        std::function<void(sharing::testing::ChannelServer&)> misbehave;
        // True once the server has done its worst.
        std::function<bool(sharing::testing::ChannelServer&)> under_way;
    } cases[] = {
        {"a message past the bound",
         {},
         [](auto& server) {
             server.send_binary_to_all(std::string(sharing::max_incoming_message + 1, 'x'));
         },
         [](auto& server) { return server.clients() == 0 || server.joins() > 1; }},
        {"a refusal with a reason of four megabytes",
         [](auto& server) { server.refuse_joins = std::string(size_t{4} << 20, 'r'); },
         {},
         [](auto& server) { return server.joins() >= 1; }},
        {"a server that hangs up on every connection",
         [](auto& server) { server.hang_up_at_once = true; },
         {},
         [](auto&) { return false; }},
        {"a catch-up that never ends",
         [](auto& server) { server.endless_catch_up = true; },
         {},
         [](auto& server) { return server.fetches() > 100; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_afresh();
        if (c.prepare) c.prepare(*server_);
        const uint64_t peak_before = peak_resident_bytes();
        share_file_with("Words kept through it all.");
        run_until([&] { return server_->clients() > 0 || server_->joins() > 0; }, 2s);
        if (c.misbehave) c.misbehave(*server_);
        // The server has its way for a while; a server that only hangs up shows nothing of it.
        run_until([&] { return c.under_way(*server_); }, 500ms);
        type_and_save_within_a_second();
        EXPECT_EQ(text(), "Words kept through it all.k");
        const uint64_t peak_after = peak_resident_bytes();
        EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
        command(CloseWindow{});
    }
}

TEST_F(HostileServerWindowTest, AnEditRemovingMostOfTheDocumentKeepsItsFileBesideItFirst) {
    const std::string words(300, 'w');
    share_file_with(words);
    ASSERT_TRUE(
        run_until([&] { return server_->joins() > 0 && !shell().waiting_for_share(app()); }, 2s));
    // Someone elsewhere clears all but ten letters.
    const core::Session& own = shell().document_view().read(app()).session();
    auto snapshot = vorn::export_(own.peer().doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(snapshot);
    auto other = core::Session::open(*snapshot, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->delete_in_view(0, words.size() - 10, std::nullopt));
    auto edit =
        vorn::export_(other->peer().doc(), vorn::ExportMode::updates(own.peer().version_vector()));
    ASSERT_TRUE(edit);
    server_->add_edit(std::string(edit->begin(), edit->end()));
    ASSERT_TRUE(run_until([&] { return text().size() == 10; }, 2s)) << text();

    const std::string copy = "Story (" + std::string(core::storage::before_shared_edit_reason) +
                             " " + shared::document::local_date_today() + ").penloft.json";
    EXPECT_TRUE(status_line().ends_with(std::string(sharing::removed_most_notice) +
                                        "; its file as it was is kept beside it as \u201c" + copy +
                                        "\u201d"))
        << status_line();
    EXPECT_EQ(reopened_text(*folder_ / copy), words);
    // The next save writes the document as it now is over its file, and leaves the copy.
    type_and_save_within_a_second();
    EXPECT_EQ(reopened_text(path()), std::string(10, 'w') + "k");
    EXPECT_EQ(reopened_text(*folder_ / copy), words);
}

// The update server offers a newer release and then misbehaves while it is fetched, on the
// updater's background job.
class HostileUpdateServerWindowTest : public WindowOnAFileTest {
protected:
    void SetUp() override {
        WindowOnAFileTest::SetUp();
        const auto endless = [this](const httplib::Request&, httplib::Response& res) {
            ++fetches_;
            res.set_chunked_content_provider(
                "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                    return !stopping_ && sink.write(flood_.data(), flood_.size());
                });
        };
        server_.server.Get("/flood/penloft-0.4.0.run", endless);
        server_.server.Get(
            "/drip/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
                ++fetches_;
                res.set_chunked_content_provider(
                    "application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                        return !stopping_ && sink.write("x", 1);
                    });
            });
        server_.start();
    }
    void TearDown() override {
        stopping_ = true;
        WindowOnAFileTest::TearDown();
    }

    // Starts a cycle that finds `release` and downloads it from the server.
    ui::Entity<updates::Updater> update_to(updates::Release release) {
        updates::UpdaterServices services;
        services.check = [release](const updates::CheckRequest&) {
            return std::expected<std::optional<updates::Release>, updates::CheckError>(release);
        };
        services.download = [this](const updates::Release& offered, const std::string& key) {
            updates::DownloadOptions options = updates::default_download_options();
            options.temporary_root = folder_->path();
            // The dripping server ends it: the test cannot wait out the real deadline.
            options.deadline = std::chrono::milliseconds(1500);
            return updates::download_release(offered, key, options);
        };
        services.install = [](const std::filesystem::path&, const std::filesystem::path& over)
            -> std::expected<std::filesystem::path, updates::UpdateError> { return over; };
        services.os_version = [] { return std::optional<std::string>("6.1.0"); };
        services.telemetry_allowed = [](ui::App&) { return false; };
        services.log = [](std::string_view) {};
        auto updater = app().new_entity<updates::Updater>([&](ui::Context<updates::Updater>&) {
            updates::Updater made;
            made.server = "http://127.0.0.1";
            made.target = "x86_64-unknown-linux-gnu";
            made.channel = "stable";
            made.installed_exe = *folder_ / "penloft";
            made.public_key = "untrusted comment: minisign public key\nRWQ";
            made.version = updates::Version{0, 3, 2, "", ""};
            made.state.path = *folder_ / "updates.json";
            made.services = std::move(services);
            return made;
        });
        updater.update(app(), [](updates::Updater& u, ui::Context<updates::Updater>& cx) {
            u.check(updates::local_today(), true, cx);
        });
        return updater;
    }
    updates::Release release(const std::string& folder, uint64_t size) const {
        updates::Release made;
        made.file_name = "penloft-0.4.0.run";
        made.url = server_.url(folder + "/penloft-0.4.0.run");
        made.size = size;
        made.signature = "untrusted comment: signature\nRW";
        made.sha256 = std::string(64, '0');
        made.version = updates::Version{0, 4, 0, "", ""};
        return made;
    }

    const std::string flood_ = std::string(size_t{1} << 20, 'x');
    std::atomic<bool> stopping_{false};
    std::atomic<int> fetches_{0};
    LoopbackServer server_;
};

TEST_F(HostileUpdateServerWindowTest, TheWindowTakesKeysAndSavesWhileADownloadMisbehaves) {
    const struct {
        std::string name;
        updates::Release release;
    } cases[] = {
        {"a release declaring ten gibibytes", release("/flood", uint64_t{10} << 30)},
        {"more bytes than the release declares, without end", release("/flood", 200000)},
        {"a byte at a time", release("/drip", 200000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t peak_before = peak_resident_bytes();
        show_file_with("Words kept through it all.");
        auto updater = update_to(c.release);
        run_until([&] { return fetches_ > 0 || !updates::is_busy(updater.read(app()).status); },
                  500ms);
        type_and_save_within_a_second();
        EXPECT_EQ(text(), "Words kept through it all.k");
        // Every download ends: refused, cut off at what the release declared, or at its deadline.
        EXPECT_TRUE(run_until([&] { return !updates::is_busy(updater.read(app()).status); }, 10s));
        EXPECT_TRUE(std::holds_alternative<updates::StatusFailed>(updater.read(app()).status));
        const uint64_t peak_after = peak_resident_bytes();
        EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
        command(CloseWindow{});
        folder_ = std::make_unique<TempFolder>();
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
