// A document window while a sharing server or an update server misbehaves on purpose, on the
// loopback address: whatever the server does, a typed key reaches the document and a save lands,
// and the program's memory stays bounded. A server edit that removes most of the document keeps
// the file as it was beside it first.
#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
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
#include "vorn/doc/export.h"
#include "window_on_a_file.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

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
        type_and_save();
        EXPECT_EQ(text(), "Words kept through it all.k");
        const uint64_t peak_after = peak_resident_bytes();
        EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
        command(CloseWindow{});
    }
}

TEST_F(HostileServerWindowTest, AnEditRemovingMostOfTheDocumentKeepsItsFileBesideItFirst) {
    const std::string words(300, 'w');
    const uint64_t peak_before = peak_resident_bytes();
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
    type_and_save();
    EXPECT_EQ(reopened_text(path()), std::string(10, 'w') + "k");
    EXPECT_EQ(reopened_text(*folder_ / copy), words);
    const uint64_t peak_after = peak_resident_bytes();
    EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
}

// What `change` makes of the window's document in a copy of it elsewhere, as an edit the window
// has yet to take; the copy writes under `peer` when given.
std::string edit_from_elsewhere(const core::Session& own,
                                const std::function<void(core::Session&)>& change,
                                std::optional<vorn::PeerID> peer = std::nullopt) {
    auto snapshot = vorn::export_(own.peer().doc(), vorn::ExportMode::snapshot());
    EXPECT_TRUE(snapshot);
    auto other = core::Session::open(*snapshot, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(other);
    if (peer) {
        EXPECT_TRUE(other->peer().doc().set_peer_id(*peer));
    }
    change(*other);
    auto edit =
        vorn::export_(other->peer().doc(), vorn::ExportMode::updates(own.peer().version_vector()));
    EXPECT_TRUE(edit);
    return std::string(edit->begin(), edit->end());
}

void insert_at_start(core::Session& session, std::string_view words) {
    ASSERT_TRUE(session.insert_text(0, 0, words));
}

TEST_F(HostileServerWindowTest, WhatTheServerMakesUpIsRefusedAndSaidOnceWhileTheWindowAnswers) {
    const struct {
        std::string name;
        // Sends the made-up edits; the window's document is `own`.
        std::function<void(sharing::testing::ChannelServer&, const core::Session& own)> send;
        // Said once on standard error, and in the status bar when `in_status`.
        std::string notice;
        bool in_status;
        // The document once the server has sent it.
        std::string after;
    } cases[] = {
        {"an edit under the window's own writer, twice",
         [](auto& server, const core::Session& own) {
             const std::string forged = edit_from_elsewhere(
                 own, [](core::Session& s) { insert_at_start(s, "Forged. "); }, own.peer().doc().peer_id());
             server.add_edit(forged);
             server.add_edit(forged);
         },
         std::string(sharing::forged_edit_notice), true, "Words kept through it all."},
        {"a damaged edit, fifty times",
         [](auto& server, const core::Session&) {
             for (int sent = 0; sent < 50; ++sent) server.add_edit(std::string("\x01\x02\x03", 3));
         },
         "could not take an edit from the server", false, "Words kept through it all."},
        // Its number is not believed, so that it cannot hide the edits after it.
        {"an edit numbered 2^64 - 1",
         [](auto& server, const core::Session& own) {
             server.send_edit_numbered(std::numeric_limits<uint64_t>::max(),
                                       edit_from_elsewhere(own, [](core::Session& s) { insert_at_start(s, "Late. "); }));
         },
         "", false, "Late. Words kept through it all."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve_afresh();
        const uint64_t peak_before = peak_resident_bytes();
        share_file_with("Words kept through it all.");
        ASSERT_TRUE(
            run_until([&] { return server_->joins() > 0 && !shell().waiting_for_share(app()); }, 2s));
        ::testing::internal::CaptureStderr();
        c.send(*server_, shell().document_view().read(app()).session());
        run_until([] { return false; }, 300ms);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text(), c.after);
        if (c.notice.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(c.notice), std::string::npos) << said;
            EXPECT_EQ(status_line().find(c.notice) != std::string::npos, c.in_status) << status_line();
        }
        // An honest edit from elsewhere still comes in after it.
        server_->add_edit(edit_from_elsewhere(shell().document_view().read(app()).session(),
                                              [](core::Session& s) { insert_at_start(s, "Yes. "); }));
        const std::string with_honest_edit = "Yes. " + c.after;
        EXPECT_TRUE(run_until([&] { return text() == with_honest_edit; }, answer_time)) << text();
        type_and_save();
        EXPECT_EQ(text(), with_honest_edit + "k");
        const uint64_t peak_after = peak_resident_bytes();
        EXPECT_LT(peak_after - peak_before, memory_bound) << peak_after - peak_before;
        command(CloseWindow{});
    }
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
        type_and_save();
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
