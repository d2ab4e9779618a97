/*
 * Covers the update check from the server's JSON to the error a caller sees. The first tests hand
 * text straight to read_answer, which gives a newer release, an empty result when there is nothing
 * newer, or an Unreadable error. The fixture then sends real requests through fetch_release to a
 * loopback server that records what it was asked. The address tests cover which URLs and redirects
 * may be followed, and how a refused or failed connection is reported. kRunning is the version
 * that answers are judged against throughout.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "penloft/app/updates/check.h"
#include "penloft/app/updates/http.h"
#include "tests/app/support/loopback_server.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

const Version kRunning{0, 3, 2, "", ""};

// Builds an answer that is complete by default. The extra text carries its own trailing comma and
// sits between url and sha256, so a test can drop the size, give it a wrong value or repeat it.
std::string answer(std::string_view version, std::string_view url = "https://cdn.example/r/penloft-0.4.0.run",
                   std::string_view extra = R"("size": 12,)") {
    return fmt::format(R"({{"version": "{}", "required": false, "notes": "n", "url": "{}", {}
                          "sha256": "ab", "signature": "sig"}})",
                       version, url, extra);
}

TEST(ReadAnswerTest, JudgesVersionsAgainstTheRunningOne) {
    // A pre-release of 0.3.2 ranks below 0.3.2 itself. Build metadata does count here:
    // 0.3.2+build.7 is newer than the running version, which has none.
    const std::pair<std::string, bool> cases[] = {
        {"0.3.2", false}, {"0.3.1", false}, {"0.3.2-rc.1", false}, {"0.3.2+build.7", true}, {"0.4.0", true},
    };
    for (const auto& [version, newer] : cases) {
        // The outer result says whether the answer could be read, the inner one whether it offers
        // a newer release; an older version is therefore a success with nothing inside.
        auto read = read_answer(answer(version), kRunning);
        ASSERT_TRUE(read) << version << ": " << read.error().message();
        EXPECT_EQ(read->has_value(), newer) << version;
    }
}

TEST(ReadAnswerTest, ReadsANewerReleaseWithNullNotesAndUnknownKeys) {
    auto read = read_answer(R"({"version": "1.0.0", "required": true, "notes": null, "mirror": [1],
                               "url": "https://cdn.example/a%20b/penloft%201.run?x=1", "size": 5,
                               "sha256": "AB", "signature": "S"})",
                            kRunning);
    ASSERT_TRUE(read && read->has_value());
    const Release& release = **read;
    // The file name is the last path segment, without the query and with its percent escapes left
    // as they are.
    EXPECT_EQ(release.file_name, "penloft%201.run");
    EXPECT_EQ(release.size, 5u);
    EXPECT_FALSE(release.notes);
    EXPECT_TRUE(release.required);
    EXPECT_EQ(release.version.to_string(), "1.0.0");
}

TEST(ReadAnswerTest, UnreadableAnswersNameWhatIsWrong) {
    // Several bodies have more than one fault, which fixes the order of the checks. A missing or
    // malformed size is reported before a URL without a file name, and the missing url before the
    // wrong type of required. A repeated field is refused even when both values agree.
    const std::pair<std::string, std::string> cases[] = {
        {answer("0.4.0", "https://cdn.example/r/", ""), "missing field `size`"},
        {answer("0.4.0", "https://cdn.example/r/"), "url https://cdn.example/r/ names no file"},
        {answer("0.4.0", "https://cdn.example/r/", R"("size": -1,)"), "field `size` is a number, expected an unsigned integer"},
        {answer("0.4.0", "https://cdn.example/r/", R"("size": 1.5,)"), "field `size` is a number, expected an unsigned integer"},
        {answer("0.4.0", "https://cdn.example/r/a.run", R"("size": 1, "size": 1,)"), "duplicate field `size`"},
        {answer("four"), "version four: the major number is not a number"},
        {R"({"version": "0.4.0", "required": "yes"})", "missing field `url`"},
        {"[1]", "the answer is an array, not an object"},
        {answer("0.4.0") + " trailing", "trailing characters"},
        {"{\"version\": ", "unexpected end of input; expected '[', '{', or a literal at line 1 column 13"},
    };
    for (const auto& [body, reason] : cases) {
        auto read = read_answer(body, kRunning);
        ASSERT_FALSE(read) << body;
        EXPECT_EQ(read.error().kind(), CheckError::Kind::Unreadable);
        EXPECT_TRUE(read.error().message().starts_with("the update server's answer could not be read: ")) << read.error().message();
        // The reason may stand anywhere after the fixed opening, so rows that omit the line and
        // column still match.
        EXPECT_NE(read.error().message().find(reason), std::string::npos) << read.error().message() << " / " << reason;
    }
}

class FetchReleaseTest : public ::testing::Test {
protected:
    // The slashes added to the base must be dropped when the URL is built, since the handler
    // answers at one exact path. The OS version is left unset here.
    CheckRequest request() const {
        return {server.base() + "//", "x86_64-unknown-linux-gnu", "stable", std::nullopt, kRunning,
                parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e")};
    }
    // Registers the handler before the server starts, so call it before fetching. The status and
    // body are copied into the handler because it runs after this function has returned.
    void serve(int status, std::string body) {
        server.server.Get("/api/updates/penloft", [=, this](const httplib::Request& req, httplib::Response& res) {
            // The handler runs on the server's side while the test waits in fetch_release, so what
            // it records is shared under this lock, and the tests take the same lock to read it.
            std::lock_guard lock(mutex);
            seen_query = req.params;
            seen_agent = req.get_header_value("User-Agent");
            res.status = status;
            if (!body.empty()) res.set_content(body, "application/json");
        });
        server.start();
    }

    testing::LoopbackServer server;
    std::mutex mutex;
    std::multimap<std::string, std::string> seen_query;
    std::string seen_agent;
};

TEST_F(FetchReleaseTest, SendsTheBuildsFactsAndReadsANewerRelease) {
    serve(200, answer("0.4.0"));
    auto found = fetch_release(request());
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->file_name, "penloft-0.4.0.run");
    std::lock_guard lock(mutex);
    // An OS version that was not given is sent as "unknown". Comparing the whole map also catches
    // an extra or repeated parameter.
    const std::multimap<std::string, std::string> expected = {
        {"version", "0.3.2"}, {"target", "x86_64-unknown-linux-gnu"}, {"channel", "stable"},
        {"install_id", "0f8fad5b-d9cb-469f-a165-70867728950e"}, {"os_version", "unknown"}};
    EXPECT_EQ(seen_query, expected);
    EXPECT_EQ(seen_agent, "Penloft/0.3.2");
}

TEST_F(FetchReleaseTest, LeavesTheInstallIdOutWhenItIsNotGiven) {
    // Status 204 means there is nothing newer: a success that holds no release.
    serve(204, "");
    CheckRequest without = request();
    without.install_id.reset();
    without.os_version = "6.1.0";
    auto found = fetch_release(without);
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->has_value());
    std::lock_guard lock(mutex);
    EXPECT_FALSE(seen_query.contains("install_id"));
    EXPECT_EQ(seen_query.find("os_version")->second, "6.1.0");
}

TEST_F(FetchReleaseTest, AnotherStatusIsAnsweredWithItsCode) {
    serve(404, "nothing here");
    auto found = fetch_release(request());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), "the update server answered 404");
}

TEST_F(FetchReleaseTest, AnAnswerOverTenMebibytesIsNotRead) {
    // 11 MiB is 11534336 bytes, past the limit of 10485760. The failure is reported as an
    // unreachable server, not as an unreadable answer.
    serve(200, std::string(11 * 1024 * 1024, ' '));
    auto found = fetch_release(request());
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(),
              "the update server could not be reached: the answer is longer than 10485760 bytes");
}

TEST(FetchReleaseAddressTest, OnlyHttpsOrThisMachineIsReached) {
    const std::pair<const char*, bool> cases[] = {
        {"https://releases.example/x", true}, {"HTTPS://releases.example", true},
        {"http://127.0.0.1:8080/x", true},    {"http://127.9.9.9/", true},
        {"http://localhost/x", true},         {"http://[::1]:9/", true},
        {"http://releases.example/", false},  {"http://127.0.0.1.example/", false},
        {"http://10.0.0.1/", false},          {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},        {"releases.example", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(check_address(url).has_value(), allowed) << url;

    // A redirect is judged by both ends. A start on this machine may lead to this machine or to
    // https, but a start on https may not drop to http, even towards this machine.
    EXPECT_TRUE(check_redirect("https://a.example/x", "https://b.example/y"));
    EXPECT_TRUE(check_redirect("http://127.0.0.1:1/x", "http://localhost:2/y"));
    EXPECT_TRUE(check_redirect("http://127.0.0.1:1/x", "https://b.example/y"));
    EXPECT_EQ(check_redirect("https://a.example/x", "http://127.0.0.1:631/y").error(),
              "a redirect from https://a.example/x to http://127.0.0.1:631/y on this machine is refused");
    EXPECT_FALSE(check_redirect("https://a.example/x", "http://b.example/y"));
}

TEST(FetchReleaseAddressTest, PlainHttpIsRefusedUnlessItIsThisMachine) {
    CheckRequest request{"http://updates.example", "t", "stable", std::nullopt, kRunning, std::nullopt};
    auto found = fetch_release(request);
    ASSERT_FALSE(found);
    // The message quotes the full request URL, with no install_id in the query because none was
    // given.
    EXPECT_EQ(found.error().message(),
              "the update server could not be reached: http://updates.example/api/updates/penloft?version=0.3.2&"
              "target=t&channel=stable&os_version=unknown is refused: only https, or http to this machine, is allowed");
    // Text that does not parse as an address is reported as Unreachable as well.
    request.server = "not an address at all";
    EXPECT_EQ(fetch_release(request).error().kind(), CheckError::Kind::Unreachable);
}

TEST(FetchReleaseAddressTest, NoServerListeningIsUnreachable) {
    testing::LoopbackServer closed;
    // Starting the server gives it a real port. Stopping it again leaves an address where nothing
    // listens, so the connection fails; only the fixed opening of the message is compared.
    closed.start();
    const std::string base = closed.base();
    closed.server.stop();
    CheckRequest request{base, "t", "stable", std::nullopt, kRunning, std::nullopt};
    auto found = fetch_release(request);
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().message().starts_with("the update server could not be reached: ")) << found.error().message();
}

}  // namespace
}  // namespace penloft::app::updates
