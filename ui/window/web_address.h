// Opening a web address in the desktop's browser or mail program. Only http, https and mailto
// addresses are handed on, so that an address taken from a document or a setting can never run
// a program or open a local file. Main thread only.
#pragma once

#include <expected>
#include <string_view>

namespace ui {

class App;

enum class OpenUrlError { not_a_web_address, no_platform, not_opened };

std::string_view message(OpenUrlError error);

// Whether `url` is an http or https address with a host, or a mailto address with a recipient,
// free of spaces and control characters; the scheme in any letter case.
bool is_web_address(std::string_view url);

// Checks `url` and asks the App's platform to open it.
[[nodiscard]] std::expected<void, OpenUrlError> open_web_address(App& app, std::string_view url);

}  // namespace ui
