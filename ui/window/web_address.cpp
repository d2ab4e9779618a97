/*
 * Decides whether a string is a web or mail address and, if it is, hands it to the desktop.
 * open_web_address checks the text before it looks for a platform, so a refused address never
 * reaches the opener. Each step that fails returns its own error, which message turns into text.
 */
#include "ui/window/web_address.h"

#include <algorithm>

#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace ui {
namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `lower` must be lower-case already: "HTTPS" matches "https", but not
// the other way round.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::ranges::equal(text, lower, [](char a, char b) { return ascii_lower(a) == b; });
}

}  // namespace

std::string_view message(OpenUrlError error) {
    switch (error) {
        case OpenUrlError::not_a_web_address:
            return "only http, https and mailto addresses can be opened";
        case OpenUrlError::no_platform:
            return "there is no desktop to open the address";
        case OpenUrlError::not_opened:
            return "the desktop could not open the address";
    }
    return "the address could not be opened";
}

bool is_web_address(std::string_view url) {
    // Spaces, controls and bytes past ASCII have no place in an address as the desktop is
    // handed it; a link that carries them is refused rather than guessed at.
    const bool clean = std::ranges::all_of(url, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // The bounds leave out the space (0x20) and DEL (0x7f) themselves.
        return byte > 0x20 && byte < 0x7f;
    });
    if (!clean) return false;
    const size_t colon = url.find(':');
    // An empty url passes the check above and is refused here.
    if (colon == std::string_view::npos) return false;
    const std::string_view scheme = url.substr(0, colon);
    const std::string_view rest = url.substr(colon + 1);
    if (equals_ignoring_case(scheme, "mailto")) return !rest.empty();
    if (!equals_ignoring_case(scheme, "http") && !equals_ignoring_case(scheme, "https")) {
        return false;
    }
    return rest.size() > 2 && rest.starts_with("//") && rest[2] != '/';
}

std::expected<void, OpenUrlError> open_web_address(App& app, std::string_view url) {
    if (!is_web_address(url)) return std::unexpected(OpenUrlError::not_a_web_address);
    Platform* platform = app.platform();
    if (!platform) return std::unexpected(OpenUrlError::no_platform);
    if (!platform->open_url(url)) return std::unexpected(OpenUrlError::not_opened);
    return {};
}

}  // namespace ui
