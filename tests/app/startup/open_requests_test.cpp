/*
 * Checks how texts from outside become absolute paths and how those paths reach a handler.
 * path_of_request turns a text into a path or refuses it; accept and deliver then queue the path
 * or hand it on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/app/open_files/open_requests.h"

namespace penloft::app::open_files {
namespace PENLOFT_FILE_LOCAL {

TEST(OpenFilesTest, ReadsPathsAndFileUrls) {
    struct Case {
        std::string text;
        std::optional<std::string> path;
    };
    // The scheme is matched by case, and the host may be empty or exactly "localhost". Escapes are
    // decoded once, broken ones such as "%zz" stay as they are, and a zero byte refuses the text.
    // The lengths given to std::string keep what follows that byte.
    const Case cases[] = {
        {"file:///home/a/A%20B.penloft", "/home/a/A B.penloft"},
        {"file://localhost/home/a/x", "/home/a/x"},
        {"file://otherhost/home/a/x", std::nullopt},
        {"file://localhostx/a", std::nullopt},
        {"file://", std::nullopt},
        {"notes.penloft", std::nullopt},
        {"https://example.org/a.penloft", std::nullopt},
        {"FILE:///home/a", std::nullopt},
        {"/home/a/b c.penloft", "/home/a/b c.penloft"},
        // Kept as bytes: a file name need not be UTF-8.
        {"file:///docs/%E9t%C3%A9", "/docs/\xe9t\xc3\xa9"},
        {"file:///docs/100%25%2fx%2F", "/docs/100%/x/"},
        {"file:///docs/%zz%4", "/docs/%zz%4"},
        {"file:///docs/a%00.penloft", std::nullopt},
        {std::string("/docs/a\0/b", 9), std::nullopt},
        {std::string("file:///docs/a\0b", 16), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(path_of_request(c.text), c.path) << c.text;
}

TEST(OpenFilesTest, KeepsPathsUntilAHandlerTakesThem) {
    OpenRequests requests;
    const std::vector<std::string> first = {"file:///a", "relative", "/b"};
    accept(requests, first);
    EXPECT_EQ(requests.pending(), (std::vector<std::string>{"/a", "/b"}));

    std::vector<std::string> opened;
    requests.set_handler([&](const std::string& path) { opened.push_back(path); });
    // Setting a handler does not replay what has queued up, so the caller takes it. That is why
    // opened holds just "/c".
    EXPECT_EQ(requests.take_pending(), (std::vector<std::string>{"/a", "/b"}));
    const std::vector<std::string> later = {"/c"};
    accept(requests, later);
    EXPECT_EQ(opened, (std::vector<std::string>{"/c"}));
    EXPECT_TRUE(requests.pending().empty());
}

TEST(OpenFilesTest, OpensAPathThatArrivesInsideTheHandlerAfterIt) {
    OpenRequests requests;
    std::vector<std::string> events;
    requests.set_handler([&](const std::string& path) {
        events.push_back("begin " + path);
        // Delivered while "/a" is still being handled, so "/nested" waits until the handler
        // returns instead of running inside it.
        if (path == "/a") requests.deliver("/nested");
        events.push_back("end " + path);
    });
    requests.deliver("/a");
    EXPECT_EQ(events, (std::vector<std::string>{"begin /a", "end /a", "begin /nested", "end /nested"}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::open_files
