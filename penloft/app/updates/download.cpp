/*
 * Fetches a release file into a new private folder and hands it out only after its proofs hold.
 * download_release makes the folder, then calls attempt_download until one attempt succeeds, a
 * failure is final, or the retries or the deadline run out; verify_release then reads the finished
 * file from disk. Failures after the folder exists go through give_up, which deletes it. On
 * success the folder stays, and nothing here removes it later.
 */
#include "penloft/app/updates/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "penloft/app/updates/build_info.h"
#include "penloft/app/updates/http.h"
#include "penloft/app/updates/signature.h"

namespace penloft::app::updates {

namespace {

constexpr int kRetries = 5;

std::string_view trim_blank(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t\r\n\f\v");
    // Without this return, substr would be called with npos and throw for text that is empty or
    // all blanks.
    if (start == std::string_view::npos) return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n\f\v") - start + 1);
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// The outcome of one try; `retry` matters only when the outcome is an error, and says whether
// another try could end differently.
struct Attempt {
    std::expected<void, UpdateError> outcome;
    bool retry = false;
};

Attempt attempt_download(const Release& release, const std::filesystem::path& file, bool first,
                         const DownloadOptions& options, std::chrono::milliseconds time_left) {
    // The first attempt must create the file itself, so O_EXCL makes an existing one an error.
    // Later attempts find the file left by the one before and empty it with O_TRUNC, so each
    // starts again from byte 0. O_NOFOLLOW refuses a symbolic link in its place.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | (first ? O_EXCL : 0);
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) return {std::unexpected(UpdateError::io(system_text(errno))), false};
    HttpRequest request;
    request.url = release.url;
    request.headers = {"accept: application/octet-stream"};
    request.user_agent = fmt::format("penloft-download/{}", kVersion);
    request.answer_wait = options.answer_wait;
    // A body that stops arriving is a failed attempt like a missing answer, not a wait forever.
    request.stall_limit = options.answer_wait;
    request.timeout = time_left;
    uint64_t written = 0;
    bool too_long = false;
    int write_error = 0;
    auto answered = perform(request, [&](std::string_view piece) {
        // The promised size is an upper limit checked before writing, so no byte beyond it reaches
        // the disk. A body that ends early is not noticed here; its digest then fails to match in
        // verify_release.
        if (written + piece.size() > release.size) {
            too_long = true;
            return false;
        }
        // One write may take only part of the piece, so the loop continues with the rest; an
        // interrupted call is simply repeated.
        while (!piece.empty()) {
            const ssize_t n = ::write(fd, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                write_error = n < 0 ? errno : EIO;
                return false;
            }
            piece.remove_prefix(static_cast<size_t>(n));
            written += static_cast<uint64_t>(n);
        }
        return true;
    });
    // A failed close can report data that was not stored, so it spoils an otherwise good attempt.
    // It does not replace an earlier write or network error, which is nearer to the cause.
    if (::close(fd) != 0 && write_error == 0 && answered) write_error = errno;
    // This has to come before the network failures: a write error also stops the sink, and would
    // otherwise be reported below as a body longer than promised. Local file errors are not
    // retried.
    if (write_error != 0) return {std::unexpected(UpdateError::io(system_text(write_error))), false};
    if (!answered) {
        const HttpFailure& failure = answered.error();
        const auto http = [&](std::string reason) {
            return std::unexpected(UpdateError::http(fmt::format("GET {} -> {}", failure.url, reason)));
        };
        // Refused addresses and oversized bodies end the download at once, since they are verdicts
        // on the release; timeouts and broken connections or bodies may pass and are tried again.
        switch (failure.kind) {
            case HttpFailure::Kind::SinkStopped:
                return {http(fmt::format("more than the {} bytes the release promised", release.size)), false};
            case HttpFailure::Kind::Refused: return {http(failure.text), false};
            case HttpFailure::Kind::TimedOut: return {http(failure.text), true};
            case HttpFailure::Kind::Connect: return {std::unexpected(UpdateError::http(failure.text)), true};
            case HttpFailure::Kind::Body:
                return {std::unexpected(UpdateError::io(
                            fmt::format("reading the body of {} failed: {}", failure.url, failure.text))),
                        true};
        }
    }
    const long status = answered->status;
    if (status < 200 || status > 299) {
        // Request timeout, too many requests and server errors may pass with time. Other statuses
        // are final: a 404 ends the download after one attempt, a 503 is retried.
        const bool retry = status == 408 || status == 429 || status >= 500;
        return {std::unexpected(UpdateError::http(fmt::format("GET {} -> {}", answered->url, status))), retry};
    }
    return {{}, false};
}

}  // namespace

// The sleep function has no default in DownloadOptions, so options built without this method must
// set it before a retry can occur; calling an empty std::function throws.
DownloadOptions default_download_options() {
    DownloadOptions options;
    options.target = std::string(kTarget);
    const char* tmp = std::getenv("TMPDIR");
    options.temporary_root = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    options.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    return options;
}

std::expected<void, UpdateError> verify_release(const std::filesystem::path& file,
                                                const Release& release,
                                                std::string_view public_key_line,
                                                std::string_view target) {
    // The values are trimmed before the policy tests, so one made of blanks alone counts as
    // missing.
    const std::string_view key_line = trim_blank(public_key_line);
    const std::string_view signature_text = trim_blank(release.signature);
    const std::string_view sha256 = trim_blank(release.sha256);
    if (key_line.empty()) {
        return std::unexpected(UpdateError::policy("policy requires a minisign signature, but no public key is configured"));
    }
    if (signature_text.empty()) {
        return std::unexpected(UpdateError::policy("policy requires a minisign signature, but the release publishes none"));
    }
    if (sha256.empty()) {
        return std::unexpected(UpdateError::policy("policy requires a SHA-256 checksum, but the release publishes none"));
    }
    auto digests = digest_file(file);
    if (!digests) return std::unexpected(UpdateError::io(digests.error().message()));
    const std::string actual = to_hex(digests->sha256.data(), digests->sha256.size());
    // The comparison is of exact text, so a digest published in capital hex digits is lowered
    // first.
    const std::string expected = lower_ascii(sha256);
    if (actual != expected) return std::unexpected(UpdateError::checksum(expected, actual));
    auto key = parse_public_key(key_line);
    if (!key) return std::unexpected(UpdateError::signature(key.error()));
    auto signature = parse_signature(signature_text);
    if (!signature) return std::unexpected(UpdateError::signature(signature.error()));
    // The digests computed above are passed along together with the file, so the checksum
    // comparison and the signature check share them.
    if (auto verified = verify_file(file, *digests, *signature, *key); !verified) {
        return std::unexpected(UpdateError::signature(verified.error()));
    }
    // The whole comment must match, letter for letter. With version 0.4.0 and target
    // x86_64-unknown-linux-gnu it has to be "penloft 0.4.0 x86_64-unknown-linux-gnu"; a signature
    // for another target or version fails here.
    const std::string names = fmt::format("penloft {} {}", release.version.to_string(), target);
    if (signature->trusted_comment != names) {
        return std::unexpected(UpdateError::signature(fmt::format(
            "the trusted comment \"{}\" does not name this release, \"{}\"", signature->trusted_comment, names)));
    }
    return {};
}

std::expected<Downloaded, UpdateError> download_release(const Release& release,
                                                        std::string_view public_key_line,
                                                        const DownloadOptions& options) {
    // The name is random and the folder private, so no other user can plant or swap the file
    // between its proof and its run.
    std::string pattern = (options.temporary_root / "penloft-update-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so `pattern` holds the real folder path only
    // after this call.
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(UpdateError::io(system_text(errno)));
    Downloaded downloaded{pattern, std::filesystem::path(pattern) / release.file_name};
    // Errors from the removal are dropped so that the caller gets the reason the download failed.
    const auto give_up = [&](UpdateError error) {
        std::error_code ignored;
        std::filesystem::remove_all(downloaded.folder, ignored);
        return std::unexpected(std::move(error));
    };
    // A name with a slash could lead out of the private folder, and an absolute one would replace
    // the folder altogether when the paths are joined.
    if (release.file_name.find('/') != std::string::npos) {
        return give_up(UpdateError::http(fmt::format("GET {} -> the file name is not a plain name", release.url)));
    }
    if (release.size > max_release_bytes) {
        return give_up(UpdateError::http(fmt::format("GET {} -> the release declares {} bytes, more than any release has",
                                                     release.url, release.size)));
    }
    const auto end = std::chrono::steady_clock::now() + options.deadline;
    for (int attempt = 0;; ++attempt) {
        // Rounding up matters: 0.3 ms left becomes 1 ms, whereas rounding down would give 0, which
        // perform_once takes as no limit at all.
        const auto time_left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (time_left <= std::chrono::milliseconds(0)) {
            return give_up(UpdateError::http(fmt::format("GET {} -> not done within {} s", release.url,
                                                         std::chrono::ceil<std::chrono::seconds>(options.deadline).count())));
        }
        Attempt result = attempt_download(release, downloaded.file, attempt == 0, options, time_left);
        if (result.outcome) break;
        // With kRetries at 5 there are at most six attempts, numbered 0 to 5, and the last one's
        // error is returned without a further wait.
        if (!result.retry || attempt == kRetries) return give_up(std::move(result.outcome.error()));
        // The wait doubles from half a second up to the cap: 0.5, 1, 2, 4 and again 4 seconds,
        // 11.5 seconds in all when every retry is used.
        const auto wait = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(500 << attempt),
                                                              std::chrono::seconds(4));
        options.sleep(wait);
    }
    if (auto proved = verify_release(downloaded.file, release, public_key_line, options.target); !proved) {
        return give_up(std::move(proved.error()));
    }
    return downloaded;
}

}  // namespace penloft::app::updates
