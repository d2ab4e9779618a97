// Minisign keys and signatures, and the check of a downloaded file against them. A public key
// line is base64 of "Ed", an 8-byte key id and a 32-byte Ed25519 key. A signature text is four
// lines: an untrusted comment, base64 of the algorithm ("ED": the signature covers the file's
// BLAKE2b-512 digest; "Ed", legacy: the file itself), the key id and the 64-byte signature, then
// "trusted comment: " and its text, then base64 of a signature over the first signature followed
// by that text. Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace penloft::app::updates {

struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = true;
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<uint8_t, 64> comment_signature{};
};

// The key line as minisign publishes it, white space around it ignored.
std::expected<PublicKey, std::string> parse_public_key(std::string_view line);
// The last line of a minisign public key file that is not blank, trimmed: the key line.
std::string_view key_line_of(std::string_view key_file);
std::expected<MinisignSignature, std::string> parse_signature(std::string_view text);

struct FileDigests {
    std::array<uint8_t, 32> sha256{};
    std::array<uint8_t, 64> blake2b{};
};

// Both digests of the file, side by side over its mapping.
std::expected<FileDigests, std::error_code> digest_file(const std::filesystem::path& file);

std::string to_hex(const uint8_t* bytes, size_t size);

// Checks the signature of `file` (whose digests are `digests`) and of its trusted comment. The
// reason on failure: "The signature was created with a different key than the one provided",
// "The signature verification failed", "The trusted comment's signature verification failed".
std::expected<void, std::string> verify_file(const std::filesystem::path& file,
                                             const FileDigests& digests,
                                             const MinisignSignature& signature,
                                             const PublicKey& key);

}  // namespace penloft::app::updates
