// Downloading a release and proving it before anything runs it: its SHA-256 digest must match
// the published one, and it must carry a minisign signature by the built-in key whose trusted
// comment names this release ("penloft <version> <target>"), so that an old signed release
// cannot be offered as a newer one. Blocking; runs only in the download job.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "penloft/app/updates/check.h"
#include "penloft/app/updates/update_error.h"

namespace penloft::app::updates {

struct DownloadOptions {
    // The build target the trusted comment must name.
    std::string target;
    // Where the private download folder is made; the system's temporary folder by default.
    std::filesystem::path temporary_root;
    // How long an attempt waits for the status line.
    std::chrono::milliseconds answer_wait = std::chrono::seconds(60);
    // How long the whole download may take, every attempt and wait included: a server that
    // drips a byte now and then must not hold the download for good.
    std::chrono::milliseconds deadline = std::chrono::minutes(30);
    // Sleeps between attempts; tests pass one that records the waits.
    std::function<void(std::chrono::milliseconds)> sleep;
};

DownloadOptions default_download_options();

// No release is larger: one that declares more is refused before a byte is fetched.
inline constexpr uint64_t max_release_bytes = uint64_t{1} << 30;

struct Downloaded {
    // A folder made for this download alone (mkdtemp, 0700).
    std::filesystem::path folder;
    // The verified file in it.
    std::filesystem::path file;
};

// The folder and the file are removed again when the download or a proof fails.
std::expected<Downloaded, UpdateError> download_release(const Release& release,
                                                        std::string_view public_key_line,
                                                        const DownloadOptions& options);

// The proofs alone, of a file already on disk, in their order: the policy (a key, a signature
// and a digest must be there), the digest, the signature and its trusted comment.
std::expected<void, UpdateError> verify_release(const std::filesystem::path& file,
                                                const Release& release,
                                                std::string_view public_key_line,
                                                std::string_view target);

}  // namespace penloft::app::updates
