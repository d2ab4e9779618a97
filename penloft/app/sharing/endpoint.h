// The sharing server's endpoint address: "ws://" host [":" port] path [? query]. Only plain
// websockets are spoken, so "wss" and every other scheme are refused, as is anything that does
// not read as such an address. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace penloft::app::sharing {

struct Endpoint {
    std::string host;
    // 80 when the address writes none.
    uint16_t port = 80;
    // The path and the query, "/" when the address has neither.
    std::string target;
    bool operator==(const Endpoint&) const = default;
};

// The endpoint the program shares through when no other is named.
inline constexpr std::string_view default_server_address =
    "ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0";

// The address's parts, or the reason it is not a plain websocket address.
std::expected<Endpoint, std::string> parse_endpoint(std::string_view address);

// Documents go to the server unencrypted, so an address named on the command line must stay on
// this machine: a "ws" address whose host is a loopback name or address. The line to print
// otherwise.
std::expected<Endpoint, std::string> check_server_option(std::string_view address);

}  // namespace penloft::app::sharing
