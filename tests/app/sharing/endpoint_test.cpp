// Endpoint addresses and the command line's server address.
#include "penloft/app/sharing/endpoint.h"

#include <gtest/gtest.h>

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

TEST(Endpoint, ReadsWsAddresses) {
    const std::pair<std::string_view, Endpoint> cases[] = {
        {default_server_address, {"127.0.0.1", 4000, "/penloft/websocket?vsn=2.0.0"}},
        {"ws://example.org/penloft/websocket", {"example.org", 80, "/penloft/websocket"}},
        {"WS://Example.ORG", {"example.org", 80, "/"}},
        {"ws://h:8080?vsn=2.0.0", {"h", 8080, "/?vsn=2.0.0"}},
        {"ws://[::1]:9/p#frag", {"::1", 9, "/p"}},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        auto endpoint = parse_endpoint(address);
        ASSERT_TRUE(endpoint) << endpoint.error();
        EXPECT_EQ(*endpoint, expected);
    }
}

TEST(Endpoint, RefusesOtherSchemesAndJunk) {
    for (std::string_view address :
         {"wss://127.0.0.1:4000/penloft/websocket", "http://127.0.0.1/", "ftp://h/", "ws:/h",
          "ws://", "ws://:80/", "ws://h:/", "ws://h:99999/", "ws://h:8x/", "ws://u@h/", "ws://h h/",
          "ws://[::1/", "ws://h/a b", "junk", ""}) {
        SCOPED_TRACE(address);
        EXPECT_FALSE(parse_endpoint(address));
    }
}

TEST(Endpoint, ServerOptionStaysOnThisMachine) {
    for (std::string_view address : {"ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0",
                                     "ws://localhost:4001/x", "ws://[::1]:4000/", "ws://127.9.8.7/"}) {
        SCOPED_TRACE(address);
        EXPECT_TRUE(check_server_option(address));
    }
    // A name that merely begins with "127." is no loopback address.
    for (std::string_view address : {"ws://example.org/", "ws://10.0.0.1:4000/", "ws://127.0.0.1.evil/",
                                     "ws://127.example/", "wss://localhost/", "junk"}) {
        SCOPED_TRACE(address);
        auto refused = check_server_option(address);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("penloft: --server takes a ws:// address"));
    }
}

}  // namespace
}  // namespace penloft::app::sharing
