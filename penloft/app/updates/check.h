// One update check: the request to the release service and the reading of its answer. A check
// either finds nothing newer, finds one Release, or fails with a CheckError. fetch_release blocks
// on the network and runs only in the check job, never on the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/updates/uuid.h"
#include "penloft/app/updates/version.h"

namespace penloft::app::updates {

struct CheckRequest {
    std::string server;
    std::string target;
    std::string channel;
    std::optional<std::string> os_version;
    Version version;
    // Left out of the request while telemetry is off: the identifier then goes nowhere.
    std::optional<Uuid> install_id;
};

struct Release {
    std::string file_name;
    std::string url;
    uint64_t size = 0;
    std::optional<std::string> notes;
    std::string signature;
    std::string sha256;
    Version version;
    bool required = false;
    bool operator==(const Release&) const = default;
};

class CheckError {
public:
    enum class Kind : uint8_t { Unreachable, Answered, Unreadable };

    static CheckError unreachable(std::string text) { return {Kind::Unreachable, std::move(text), 0}; }
    static CheckError answered(long status) { return {Kind::Answered, {}, status}; }
    static CheckError unreadable(std::string reason) { return {Kind::Unreadable, std::move(reason), 0}; }

    Kind kind() const { return kind_; }
    // "the update server could not be reached: {}", "the update server answered {}", "the update
    // server's answer could not be read: {}".
    std::string message() const;
    bool operator==(const CheckError&) const = default;

private:
    CheckError(Kind kind, std::string text, long status) : kind_(kind), text_(std::move(text)), status_(status) {}
    Kind kind_;
    std::string text_;
    long status_;
};

// The longest answer body read.
inline constexpr uint64_t kAnswerLimit = 10 * 1024 * 1024;

// The address with its query, form-encoded: version, target, channel, install_id (only when
// set), os_version ("unknown" when absent or empty).
std::string check_url(const CheckRequest& request);

// Judges a 200 answer's body against the running version: a newer Release, nothing when it is
// not newer, or Unreadable.
std::expected<std::optional<Release>, CheckError> read_answer(std::string_view body,
                                                              const Version& running);

std::expected<std::optional<Release>, CheckError> fetch_release(const CheckRequest& request);

}  // namespace penloft::app::updates
