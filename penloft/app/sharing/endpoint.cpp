/*
 * Splits an address into host, port and target with string views over the caller's text and
 * returns owned copies in an Endpoint. parse_endpoint cuts from the left, first the scheme, then
 * the authority, then the target, and each refusal returns a short reason. check_server_option
 * runs that parser first, lets through only hosts that read as loopback, and answers both kinds of
 * failure with the same line for the user. No state is kept between calls.
 */
#include "penloft/app/sharing/endpoint.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace penloft::app::sharing {

namespace {

// The cast matters: std::isalnum is undefined for negative values, which bytes above 0x7f become
// where char is signed.
bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::expected<Endpoint, std::string> parse_endpoint(std::string_view address) {
    const auto bad = [&](std::string_view why) {
        return std::unexpected(std::string(why));
    };
    const size_t scheme_end = address.find("://");
    if (scheme_end == std::string_view::npos) return bad("not an address");
    if (lower(address.substr(0, scheme_end)) != "ws") return bad("not a ws address");
    std::string_view rest = address.substr(scheme_end + 3);
    const size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view target =
        authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);
    if (target.find('#') != std::string_view::npos) target = target.substr(0, target.find('#'));
    if (authority.find('@') != std::string_view::npos) return bad("an address with a user");
    Endpoint endpoint;
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        // Brackets keep the colons of an IPv6 address apart from the port's: "[::1]:4000" gives
        // the host "::1" and the port "4000".
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return bad("not an address");
        host = authority.substr(1, close - 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (!after.starts_with(':')) return bad("not an address");
            port = after.substr(1);
        }
        if (host.empty() || !std::ranges::all_of(host, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            })) {
            return bad("not an address");
        }
    } else {
        const size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (!std::ranges::all_of(host, is_host_char)) return bad("not an address");
    }
    if (host.empty()) return bad("an address with no host");
    if (authority.find(':') != std::string_view::npos && !authority.starts_with('[') &&
        port.empty()) {
        return bad("an address with an empty port");
    }
    if (!port.empty()) {
        unsigned value = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // from_chars stops at the first character it cannot read, so "80x" is caught by comparing
        // the end, while "70000" fits in unsigned and is caught by the range.
        if (ec != std::errc() || end != port.data() + port.size() || value > 65535) {
            return bad("an address with a bad port");
        }
        endpoint.port = static_cast<uint16_t>(value);
    }
    if (!std::ranges::all_of(target, [](char c) {
            return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
        })) {
        return bad("not an address");
    }
    endpoint.host = lower(host);
    endpoint.target = target.empty() ? "/" : std::string(target);
    // A query with no path still needs one in front: "?a=1" becomes "/?a=1".
    if (endpoint.target.starts_with('?')) endpoint.target.insert(0, "/");
    return endpoint;
}

std::expected<Endpoint, std::string> check_server_option(std::string_view address) {
    auto endpoint = parse_endpoint(address);
    const auto refuse = [&] {
        return std::unexpected("penloft: --server takes a ws:// address on this machine "
                               "(localhost, 127.x.x.x or ::1), since shared documents travel "
                               "unencrypted: " +
                               std::string(address));
    };
    if (!endpoint) return refuse();
    const std::string& host = endpoint->host;
    // The host is already in lower case, so "LOCALHOST" matches too. The digit test keeps out
    // names that merely begin like a loopback address, such as "127.a.b.c".
    const bool loopback = host == "localhost" || host == "::1" ||
                          (host.starts_with("127.") &&
                           std::ranges::all_of(host, [](char c) {
                               return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
                           }) &&
                           std::ranges::count(host, '.') == 3);
    if (!loopback) return refuse();
    return endpoint;
}

}  // namespace penloft::app::sharing
