/*
 * Turns a folder path into short display text in two separate steps. One compares the path with
 * the home folder, component by component, and puts "~" for the shared start. The other cuts a
 * text at its slashes and tries shorter and shorter joins until one fits, counting characters
 * rather than bytes.
 */
#include "penloft/shared/export/destination.h"

#include <algorithm>
#include <span>
#include <vector>

#include "penloft/core/model/rope.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::shared::export_ {

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Rust-like components: the root, then the names; empty and "." components say nothing.
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        const std::string text = part.string();
        // A trailing slash yields an empty last component, so "/home/ann/" and "/home/ann" give
        // the same parts.
        if (text.empty() || text == ".") continue;
        parts.push_back(text);
    }
    return parts;
}

std::string lossy(std::string_view bytes) {
    return core::utf8_lossy(
        vorn::ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::string_view> split_at_slashes(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t slash = text.find('/', start);
        // Without a further slash the count is far too large, and substr clamps it to the end. At
        // least one part is therefore pushed, which display_destination relies on when it takes
        // the last.
        parts.push_back(text.substr(start, slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

std::string joined(std::span<const std::string_view> head, std::span<const std::string_view> tail) {
    std::string out;
    for (const auto part : head) {
        out += part;
        out += '/';
    }
    out += kEllipsis;
    for (const auto part : tail) {
        out += '/';
        out += part;
    }
    return out;
}

}  // namespace

std::string home_relative(const std::filesystem::path& path,
                          const std::optional<std::filesystem::path>& home) {
    if (home) {
        const auto path_parts = components(path);
        const auto home_parts = components(*home);
        // The size test comes first because std::equal reads as many path parts as home has. Whole
        // components are compared, so "/home/anna" is not under "/home/ann".
        const bool under = home_parts.size() <= path_parts.size() &&
                           std::equal(home_parts.begin(), home_parts.end(), path_parts.begin());
        if (under) {
            std::string shown = "~";
            for (size_t i = home_parts.size(); i < path_parts.size(); ++i) {
                shown += '/';
                shown += path_parts[i];
            }
            return lossy(shown);
        }
    }
    return lossy(path.native());
}

std::string display_destination(std::string_view shown, size_t room) {
    if (core::utf8_char_count(shown) <= room) return std::string(shown);
    const auto parts = split_at_slashes(shown);
    const size_t n = parts.size();
    std::vector<size_t> chars(n);
    for (size_t i = 0; i < n; ++i)
        chars[i] = core::utf8_char_count(parts[i]);
    // Each candidate is `head` components, "…", then components k to n - 1, all joined by "/".
    const auto fits = [&](size_t head, size_t k) {
        // One for the ellipsis, one slash per head part and one per tail part.
        // "/home/ann/books/drafts" splits into five parts, the first empty; head 2 and k 4 give 1
        // + 2 + 1 + 4 + 6 = 14, the length of "/home/…/drafts".
        size_t length = 1 + head + (n - k);
        for (size_t i = 0; i < head; ++i)
            length += chars[i];
        for (size_t i = k; i < n; ++i)
            length += chars[i];
        return length <= room;
    };
    const std::span<const std::string_view> all(parts);
    for (const size_t head : {size_t{2}, size_t{1}}) {
        // Starting past the head makes at least one component give way to the ellipsis.
        for (size_t k = head + 1; k < n; ++k) {
            if (fits(head, k)) return joined(all.first(head), all.subspan(k));
        }
    }
    return std::string(kEllipsis) + "/" + std::string(parts.back());
}

}  // namespace penloft::shared::export_
