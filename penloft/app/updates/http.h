// One blocking HTTP request through libcurl, for the update check, the release download and the
// telemetry reports. Only https addresses are reached, or plain http to this machine (a test
// server or a local mirror); a redirect is followed, at most five times, only to an address that
// passes the same rule. Any thread except the main one: it blocks on the network.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace penloft::app::updates {

// Why `url` may not be reached ("only https, or http to this machine, is allowed"), or nothing.
std::expected<void, std::string> check_address(std::string_view url);
// The same for a redirect, which may lead to plain http on this machine only from there: a
// service elsewhere cannot send the program to a local port.
std::expected<void, std::string> check_redirect(std::string_view from, std::string_view to);

// Starts libcurl and libsodium for the process; later calls do nothing. Any thread.
void start_network_libraries();

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    // Each "name: value".
    std::vector<std::string> headers;
    std::string body;
    std::string user_agent;
    // The whole request; zero for none.
    std::chrono::milliseconds timeout{0};
    // Until the status line arrives; zero for none.
    std::chrono::milliseconds answer_wait{0};
    // How long the body may send nothing at all before the request fails; zero for no limit.
    std::chrono::milliseconds stall_limit{0};
};

struct HttpFailure {
    enum class Kind : uint8_t {
        // The address, or a redirect's, is refused by check_address.
        Refused,
        // No status within answer_wait or the whole request past its timeout.
        TimedOut,
        // The sink refused a piece of the body.
        SinkStopped,
        // The connection failed before a status arrived.
        Connect,
        // The body broke off after a 2xx status.
        Body,
    };
    Kind kind;
    std::string text;
    // The address that was being fetched when it failed (a redirect's, after one).
    std::string url;
};

// Takes a piece of a 2xx answer's body; false stops the request.
using BodySink = std::function<bool(std::string_view piece)>;

struct HttpStatus {
    long status = 0;
    // The address that answered, after redirects.
    std::string url;
};

// Runs `request`; a 2xx answer's body goes to `sink`, any other status's is dropped.
std::expected<HttpStatus, HttpFailure> perform(const HttpRequest& request, const BodySink& sink);

}  // namespace penloft::app::updates
