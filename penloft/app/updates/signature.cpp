/*
 * Parses minisign public keys and signatures, digests a downloaded file and checks it against
 * them. A key file goes through key_line_of and parse_public_key, a signature text through
 * parse_signature, and the file through digest_file; verify_file then takes all three results.
 * Both parsers yield fixed-size arrays, so the length checks happen before any bytes are copied.
 * Functions that need libsodium start it themselves, so callers have no set-up order to keep.
 */
#include "penloft/app/updates/signature.h"

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <thread>
#include <vector>

#include "penloft/app/updates/http.h"

namespace penloft::app::updates {

namespace {

std::string_view trim_space(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// Decoded bytes are fewer than the characters, so a buffer of the text's size is enough. With no
// ignore set and no end pointer, a stray character anywhere makes the decoding fail rather than
// stop early.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
    std::vector<uint8_t> bytes(text.size());
    size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

// The lines are views into `text`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Call it before anything else that may set errno, close included.
std::error_code last_errno() {
    return {errno, std::system_category()};
}

}  // namespace

std::string to_hex(const uint8_t* bytes, size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

// Searches from the end, so comment lines above the key are passed over. The result is a view into
// `key_file`, empty when each line is blank.
std::string_view key_line_of(std::string_view key_file) {
    const auto lines = lines_of(key_file);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (auto trimmed = trim_space(*line); !trimmed.empty()) return trimmed;
    }
    return {};
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view line) {
    start_network_libraries();
    auto bytes = from_base64(trim_space(line));
    // 42 bytes are the two letters "Ed", an 8-byte key id and a 32-byte key, which is why the
    // copies start at 2 and 10.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
        return std::unexpected(std::string("the public key is malformed"));
    }
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<MinisignSignature, std::string> parse_signature(std::string_view text) {
    start_network_libraries();
    const auto malformed = [](std::string_view what) {
        return std::unexpected(std::string("the signature is malformed: ") + std::string(what));
    };
    auto lines = lines_of(text);
    while (!lines.empty() && trim_space(lines.back()).empty()) lines.pop_back();
    if (lines.size() != 4) return malformed("it is not four lines");
    if (!lines[0].starts_with("untrusted comment: ")) return malformed("no untrusted comment");
    MinisignSignature signature;
    auto first = from_base64(trim_space(lines[1]));
    // 74 bytes: two algorithm letters, the 8-byte key id and a 64-byte Ed25519 signature.
    if (!first || first->size() != 74) return malformed("the signature line");
    if ((*first)[0] != 'E' || ((*first)[1] != 'D' && (*first)[1] != 'd')) {
        return malformed("an unknown algorithm");
    }
    // "ED" signs the file's BLAKE2b digest, "Ed" the file's own bytes; verify_file picks its input
    // by this flag.
    signature.prehashed = (*first)[1] == 'D';
    std::copy_n(first->begin() + 2, 8, signature.key_id.begin());
    std::copy_n(first->begin() + 10, 64, signature.signature.begin());
    constexpr std::string_view prefix = "trusted comment: ";
    if (!lines[2].starts_with(prefix)) return malformed("no trusted comment");
    // Kept untrimmed apart from the line ending, since verify_file checks a signature over these
    // exact bytes.
    signature.trusted_comment = std::string(lines[2].substr(prefix.size()));
    auto global = from_base64(trim_space(lines[3]));
    if (!global || global->size() != 64) return malformed("the trusted comment's signature line");
    std::copy_n(global->begin(), 64, signature.comment_signature.begin());
    return signature;
}

std::expected<FileDigests, std::error_code> digest_file(const std::filesystem::path& file) {
    start_network_libraries();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(last_errno());
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const auto error = last_errno();
        ::close(fd);
        return std::unexpected(error);
    }
    const auto size = static_cast<size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is not mapped and `mapped` stays null, which
    // is distinct from MAP_FAILED.
    void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    // Saved before close can overwrite errno; it means something only if mmap failed. The mapping
    // itself outlives the descriptor.
    const auto map_error = last_errno();
    ::close(fd);
    if (mapped == MAP_FAILED) return std::unexpected(map_error);
    // Gives the hash functions a valid address to go with a size of zero.
    static const uint8_t empty = 0;
    const auto* bytes = mapped ? static_cast<const uint8_t*>(mapped) : &empty;
    FileDigests digests;
    // The two digests are independent and each costs about as much as reading the file, so they
    // run side by side. Nettle's SHA-256 uses the processor's SHA instructions where it has them,
    // several times faster than libsodium's portable one.
    std::thread blake([&] {
        crypto_generichash(digests.blake2b.data(), digests.blake2b.size(), bytes, size, nullptr, 0);
    });
    sha256_ctx sha;
    sha256_init(&sha);
    sha256_update(&sha, size, bytes);
    sha256_digest(&sha, digests.sha256.size(), digests.sha256.data());
    // The thread reads the mapping and writes into `digests`, so it must end before the unmapping
    // and the return.
    blake.join();
    if (mapped) ::munmap(mapped, size);
    return digests;
}

// The checks run from cheap to costly: key id, then the file's signature, then the trusted
// comment's. `digests` must come from digest_file on this same file, because a prehashed signature
// is checked against them alone and `file` is not opened.
std::expected<void, std::string> verify_file(const std::filesystem::path& file,
                                             const FileDigests& digests,
                                             const MinisignSignature& signature,
                                             const PublicKey& key) {
    start_network_libraries();
    if (signature.key_id != key.key_id) {
        return std::unexpected(std::string("The signature was created with a different key than the one provided"));
    }
    bool valid = false;
    if (signature.prehashed) {
        // libsodium returns 0 for a signature that matches.
        valid = crypto_sign_verify_detached(signature.signature.data(), digests.blake2b.data(),
                                            digests.blake2b.size(), key.key.data()) == 0;
    } else {
        // A legacy signature covers the file itself, which Ed25519 reads whole: mapped, not copied.
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat info {};
        if (fd < 0 || ::fstat(fd, &info) != 0) {
            if (fd >= 0) ::close(fd);
            return std::unexpected(std::string("The file could not be read"));
        }
        const auto size = static_cast<size_t>(info.st_size);
        void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        ::close(fd);
        if (mapped == MAP_FAILED) return std::unexpected(std::string("The file could not be read"));
        static const uint8_t empty = 0;
        const auto* bytes = mapped ? static_cast<const uint8_t*>(mapped) : &empty;
        valid = crypto_sign_verify_detached(signature.signature.data(), bytes, size, key.key.data()) == 0;
        if (mapped) ::munmap(mapped, size);
    }
    if (!valid) return std::unexpected(std::string("The signature verification failed"));
    // The second signature covers the 64 signature bytes followed by the comment text, which ties
    // the comment to this file's signature: a comment taken from another release's signature fails
    // here.
    std::vector<uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.comment_signature.data(), signed_comment.data(),
                                    signed_comment.size(), key.key.data()) != 0) {
        return std::unexpected(std::string("The trusted comment's signature verification failed"));
    }
    return {};
}

}  // namespace penloft::app::updates
