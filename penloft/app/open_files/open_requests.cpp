#include "penloft/app/open_files/open_requests.h"

#include <utility>

namespace penloft::app::open_files {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" without two hexadecimal digits after it stays as it is.
std::string percent_decoded(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(text[i]);
    }
    return bytes;
}

}  // namespace

std::optional<std::string> path_of_request(std::string_view text) {
    // The system would read such a path only up to the NUL: another file than the one named.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    if (text.starts_with('/')) return std::string(text);
    if (!text.starts_with(kFileScheme)) return std::nullopt;
    text.remove_prefix(kFileScheme.size());
    if (text.starts_with(kLocalHost)) text.remove_prefix(kLocalHost.size());
    if (!text.starts_with('/')) return std::nullopt;
    std::string path = percent_decoded(text);
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

void OpenRequests::deliver(std::string path) {
    pending_.push_back(std::move(path));
    if (!handler_ || handling_) return;
    handling_ = true;
    while (handler_ && !pending_.empty()) {
        std::string next = std::move(pending_.front());
        pending_.erase(pending_.begin());
        // A copy, so that a handler that replaces itself finishes this path first.
        Handler handler = handler_;
        handler(next);
    }
    handling_ = false;
}

void accept(OpenRequests& requests, std::span<const std::string> texts) {
    for (const auto& text : texts) {
        if (auto path = path_of_request(text)) requests.deliver(std::move(*path));
    }
}

}  // namespace penloft::app::open_files
