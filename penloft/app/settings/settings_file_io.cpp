/*
 * Turns the settings path into a checked text and back. Reading and writing both follow links to
 * the file at their end, then go through the storage functions, and bytes read are accepted only
 * as valid UTF-8. A missing file is reported apart from other failures, so that callers can fall
 * back to defaults or begin with an empty text.
 */
#include "penloft/app/settings/settings_file_io.h"

#include <system_error>

#include <fmt/format.h>

#include "penloft/app/settings/settings.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/write_replacing.h"

namespace penloft::app::settings {
namespace {

namespace fs = std::filesystem;

// As many links as the system itself follows before it gives up.
constexpr int kMostLinks = 40;

// Decodes each sequence rather than only matching its bit patterns, so surrogates and values past
// 0x10FFFF are refused too; C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. An empty text passes.
bool is_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        char32_t c = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            c = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            c = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            c = byte & 0x07;
        } else {
            return false;
        }
        // Must come before the inner loop, which would otherwise read past the end of a text cut
        // short inside a character.
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = (c << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest value that needs that many bytes. C0 AF decodes to 0x2F,
        // below 0x80, so it is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[length] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        i += length;
    }
    return true;
}

}  // namespace

fs::path resolved_settings_path(const fs::path& path) {
    fs::path at = path;
    for (int i = 0; i < kMostLinks; ++i) {
        std::error_code error;
        // A path with nothing at it is no link either, so a dangling link resolves to its absent
        // target, which a write can then make.
        if (!fs::is_symlink(fs::symlink_status(at, error))) return at;
        const fs::path target = fs::read_symlink(at, error);
        if (error) return at;
        // A relative target counts from the link's own folder, not from the working directory.
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return at;
}

std::expected<std::string, ReadError> read_settings_text(const fs::path& path) {
    auto bytes = core::storage::read_regular_file(resolved_settings_path(path), kMostSettingsBytes);
    if (!bytes) {
        const std::error_code error = bytes.error();
        // not_a_directory means that a parent in the path is a plain file, so no settings file can
        // be there either.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
            return std::unexpected(ReadError{ReadError::Kind::missing, error.message()});
        }
        if (error == std::errc::file_too_large) {
            return std::unexpected(
                ReadError{ReadError::Kind::other, fmt::format("it is larger than {} KB", kMostSettingsBytes / 1024)});
        }
        return std::unexpected(ReadError{ReadError::Kind::other, error.message()});
    }
    std::string text(bytes->begin(), bytes->end());
    if (!is_utf8(text)) {
        return std::unexpected(ReadError{ReadError::Kind::other, "the text is not UTF-8"});
    }
    return text;
}

std::expected<void, std::string> write_settings_text(const fs::path& path, std::string_view text) {
    const fs::path file = resolved_settings_path(path);
    std::error_code error;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), error);
    if (error) return std::unexpected(error.message());
    const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
    auto written = core::storage::write_replacing(
        file, vorn::ByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!written) return std::unexpected(written.error().message());
    return {};
}

std::expected<void, std::string> make_settings_file_if_missing(const fs::path& path) {
    std::error_code error;
    const fs::path file = resolved_settings_path(path);
    // Anything already there, even an empty file, is left as it is and counts as success.
    if (fs::exists(fs::status(file, error))) return {};
    return write_settings_text(file, kNewFileText);
}

std::string file_url(const fs::path& path) {
    std::string url = "file://";
    for (const char c : path.string()) {
        // Unsigned, so that a byte past 0x7F prints as two hex digits: C3 A9 becomes %C3%A9.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        url += plain ? std::string(1, c) : fmt::format("%{:02X}", byte);
    }
    return url;
}

}  // namespace penloft::app::settings
