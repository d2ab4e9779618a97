/*
 * Runs download_release against a loopback HTTP server and checks what it returns, how often it
 * asks, how long it waits between tries and what it leaves on disk. SetUp registers one route per
 * server behaviour, signs a copy of the body and points the options at an empty folder; release()
 * then builds the description that a test hands to the download. Handlers count their calls in
 * atomics, and a replaced sleep records each wait in `waits` instead of pausing. A test picks a
 * behaviour by the folder in the URL and compares the result with those counters, the waits and
 * the folder.
 */
#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

#include "penloft/app/updates/download.h"
#include "penloft/app/updates/signature.h"
#include "tests/app/support/loopback_server.h"
#include "tests/app/support/signer.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::Signer;
using testing::TempFolder;
using testing::write_file;

// 10 + 15 + 200000 + 1 = 200026 bytes, so the 1000 bytes that the cut and stalled routes send are
// plainly a partial file.
const std::string kBody = "#!/bin/sh\n# an installer\n" + std::string(200000, 'x') + "\n";

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& http = server.server;
        http.Get("/r/penloft-0.4.0.run", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kBody, "application/octet-stream");
        });
        // Refuses calls one to five with 503 and serves the body on the sixth, the last try the
        // download makes.
        http.Get("/flaky/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            if (++flaky_calls <= 5) {
                res.status = 503;
                return;
            }
            res.set_content(kBody, "application/octet-stream");
        });
        http.Get("/missing/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++missing_calls;
            res.status = 404;
        });
        // Promises 200026 bytes but sends 1000: the provider is called again with offset 1000,
        // returns false and the connection ends early.
        http.Get("/cut/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++cut_calls;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(kBody.data(), 1000);
                                         return true;
                                     });
        });
        // Answers after 600 ms, three times the 200 ms of `answer_wait`, so the client gives up
        // before any response arrives.
        http.Get("/slow/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++slow_calls;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            res.set_content(kBody, "application/octet-stream");
        });
        // Differs from the slow route in that the answer and 1000 bytes arrive in time; the 700 ms
        // silence comes in the middle of the body, where the same 200 ms limit applies.
        http.Get("/stalled/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++stalled_calls;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(kBody.data(), 1000);
                                         std::this_thread::sleep_for(std::chrono::milliseconds(700));
                                         return false;
                                     });
        });
        http.Get("/drip/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++drip_calls;
            res.set_content_provider(kBody.size(), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         // A byte at a time, each well within the stall limit.
                                         std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                         // At 50 ms a byte the whole body would take nearly three
                                         // hours, so only an overall deadline can end it.
                                         // Returning false stops the response, either because the
                                         // test is over or because the client has gone.
                                         return !server_stopping && sink.write(kBody.data() + offset, 1);
                                     });
        });
        http.Get("/huge/penloft-0.4.0.run", [this](const httplib::Request&, httplib::Response& res) {
            ++huge_calls;
            res.set_content(kBody, "application/octet-stream");
        });
        http.Get("/here/penloft-0.4.0.run", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/r/penloft-0.4.0.run");
        });
        // Plain http to another host, which the download has to refuse although the first request
        // went to this machine.
        http.Get("/away/penloft-0.4.0.run", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("http://downloads.example/penloft-0.4.0.run");
        });
        // All routes are in place before the server starts, so no request can arrive while the
        // table is still being filled.
        server.start();
        write_file(signed_copy, kBody);
        // The signed text names the same version and target as release() and `options.target`.
        signature = signer.sign(signed_copy, "penloft 0.4.0 x86_64-unknown-linux-gnu");
        options.target = "x86_64-unknown-linux-gnu";
        options.temporary_root = downloads.path();
        // Short, so that the slow and stalled cases with their six tries each end in a few
        // seconds.
        options.answer_wait = std::chrono::milliseconds(200);
        // Recording the wait instead of sleeping lets the retry tests check the exact schedule
        // without spending its 11.5 seconds.
        options.sleep = [this](std::chrono::milliseconds wait) {
            std::lock_guard lock(mutex);
            waits.push_back(wait);
        };
    }

    // Describes kBody truthfully: its real size, its signature and, when `sha256` is empty, its
    // computed digest. A digest that is passed in is used as it stands, which is how a test gets a
    // mismatch.
    Release release(const std::string& folder, std::string sha256 = {}) const {
        Release made;
        made.file_name = "penloft-0.4.0.run";
        made.url = server.url(folder + "/penloft-0.4.0.run");
        made.size = kBody.size();
        made.signature = signature;
        if (sha256.empty()) {
            std::array<uint8_t, 32> digest{};
            crypto_hash_sha256(digest.data(), reinterpret_cast<const uint8_t*>(kBody.data()), kBody.size());
            sha256 = to_hex(digest.data(), digest.size());
        }
        made.sha256 = std::move(sha256);
        made.version = Version{0, 4, 0, "", ""};
        return made;
    }

    // True only if the private folder itself is gone too, not just the file in it.
    bool downloads_empty() const { return std::filesystem::is_empty(downloads.path()); }

    testing::LoopbackServer server;
    Signer signer;
    // Holds the signed copy apart from `downloads`, which has to start empty for downloads_empty()
    // to mean anything. It is declared before `signed_copy` because that path is built from it.
    TempFolder scratch;
    std::filesystem::path signed_copy = scratch / "penloft-0.4.0.run";
    std::string signature;
    TempFolder downloads;
    DownloadOptions options;
    // Guards `waits` while the sleep hook adds to it; tests read the list after download_release
    // has returned.
    std::mutex mutex;
    std::vector<std::chrono::milliseconds> waits;
    std::atomic<int> flaky_calls{0}, missing_calls{0}, cut_calls{0}, slow_calls{0}, stalled_calls{0},
        drip_calls{0}, huge_calls{0};
    // Lets a test end the drip route's response, which would otherwise go on for as long as its
    // writes succeed.
    std::atomic<bool> server_stopping{false};
};

TEST_F(DownloadTest, AVerifiedDownloadLandsInAPrivateFolder) {
    auto downloaded = download_release(release("/r"), signer.key_line(), options);
    ASSERT_TRUE(downloaded) << downloaded.error().message();
    EXPECT_EQ(read_file(downloaded->file), kBody);
    EXPECT_EQ(downloaded->file.parent_path(), downloaded->folder);
    struct stat info {};
    ASSERT_EQ(::stat(downloaded->folder.c_str(), &info), 0);
    // Owner access only: no other account can read the installer or swap it before it runs.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(waits.empty());
}

TEST_F(DownloadTest, UnavailableAnswersAreTriedAgainAfterGrowingWaits) {
    auto downloaded = download_release(release("/flaky"), signer.key_line(), options);
    ASSERT_TRUE(downloaded) << downloaded.error().message();
    EXPECT_EQ(flaky_calls, 6);
    using std::chrono::milliseconds;
    // The wait doubles from 500 ms and stops growing at 4000 ms; six tries have five gaps between
    // them.
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000), milliseconds(2000),
                                                milliseconds(4000), milliseconds(4000)}));
}

// Separates failures worth another try from final ones. A cut, late or stalled answer is tried six
// times, while a 404, a refused redirect and a wrong checksum end the download at once.
TEST_F(DownloadTest, FailuresGiveClearErrorsAndLeaveNothingBehind) {
    struct Case {
        std::string folder;
        std::string sha256;
        std::string error;
        // Null where the route keeps no counter; `expected_calls` is then 0 and stands for no
        // waits.
        std::atomic<int>* calls;
        int expected_calls;
    };
    const std::string base = server.base();
    const Case cases[] = {
        {"/missing", "", "http error: GET " + base + "/missing/penloft-0.4.0.run -> 404", &missing_calls, 1},
        {"/cut", "", "reading the body of " + base + "/cut/penloft-0.4.0.run failed: Transferred a partial file",
         &cut_calls, 6},
        {"/slow", "", "http error: GET " + base + "/slow/penloft-0.4.0.run -> no response within 200ms", &slow_calls, 6},
        {"/stalled", "", "http error: GET " + base + "/stalled/penloft-0.4.0.run -> no data for 200ms", &stalled_calls, 6},
        {"/away", "",
         "http error: GET http://downloads.example/penloft-0.4.0.run -> http://downloads.example/penloft-0.4.0.run is "
         "refused: only https, or http to this machine, is allowed",
         nullptr, 0},
        {"/r", std::string(64, '0'), "checksum mismatch: expected " + std::string(64, '0') + ", got ", nullptr, 0},
    };
    for (const Case& c : cases) {
        waits.clear();
        auto downloaded = download_release(release(c.folder, c.sha256), signer.key_line(), options);
        ASSERT_FALSE(downloaded) << c.folder;
        // Compares the start only, because the checksum message goes on with the digest that was
        // computed.
        EXPECT_TRUE(downloaded.error().message().starts_with(c.error)) << downloaded.error().message();
        if (c.calls) {
            EXPECT_EQ(*c.calls, c.expected_calls) << c.folder;
        }
        // One wait fewer than tries: 6 calls give 5 waits and 1 call gives none. The max keeps the
        // uncounted cases at 0 rather than -1, which would turn into a huge size_t.
        EXPECT_EQ(waits.size(), static_cast<size_t>(std::max(c.expected_calls - 1, 0))) << c.folder;
        EXPECT_TRUE(downloads_empty()) << c.folder;
    }
}

TEST_F(DownloadTest, ARedirectOnThisMachineIsFollowed) {
    auto downloaded = download_release(release("/here"), signer.key_line(), options);
    ASSERT_TRUE(downloaded) << downloaded.error().message();
    EXPECT_EQ(read_file(downloaded->file), kBody);
}

// The declared size is a hard limit while the body comes in: 1000 bytes are promised and 200026
// are on offer. Asking again would bring the same body, so there is no retry.
TEST_F(DownloadTest, MoreBytesThanPromisedEndTheDownload) {
    Release small = release("/r");
    small.size = 1000;
    auto downloaded = download_release(small, signer.key_line(), options);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().message(),
              "http error: GET " + small.url + " -> more than the 1000 bytes the release promised");
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(downloads_empty());
}

TEST_F(DownloadTest, ADownloadEndsAtItsDeadlineAndAHugeReleaseIsNeverFetched) {
    // Each byte comes well inside the stall limit, so this total limit is what ends the transfer;
    // the message gives the 600 ms as 1 s.
    options.deadline = std::chrono::milliseconds(600);
    auto dripped = download_release(release("/drip"), signer.key_line(), options);
    ASSERT_FALSE(dripped);
    EXPECT_EQ(dripped.error().message(),
              "http error: GET " + release("/drip").url + " -> not done within 1 s");
    EXPECT_TRUE(downloads_empty());

    Release huge = release("/huge");
    // 10 GiB, or 10737418240 bytes. The shift needs the 64-bit type, as the result does not fit in
    // an int.
    huge.size = uint64_t{10} << 30;
    auto refused = download_release(huge, signer.key_line(), options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "http error: GET " + huge.url + " -> the release declares " +
                                             std::to_string(huge.size) + " bytes, more than any release has");
    // The declared size alone is enough for the refusal, so no request goes out even though the
    // route would serve a small body.
    EXPECT_EQ(huge_calls, 0);
    EXPECT_TRUE(downloads_empty());
    server_stopping = true;
}

// Size and checksum both fit here, so the key of another signer is the one thing left to fail. A
// file that arrived whole is still deleted.
TEST_F(DownloadTest, ABadSignatureIsNeverKept) {
    Signer stranger;
    auto downloaded = download_release(release("/r"), stranger.key_line(), options);
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().kind(), UpdateError::Kind::Signature);
    EXPECT_TRUE(downloads_empty());
}

}  // namespace
}  // namespace penloft::app::updates
