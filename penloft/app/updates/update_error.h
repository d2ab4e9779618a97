// UpdateError: how the download, its proofs and the installer launch fail, each with the text
// that the log line and the Failed status carry. Plain value; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace penloft::app::updates {

class UpdateError {
public:
    enum class Kind : uint8_t { Http, ChecksumMismatch, Signature, Policy, InstallFailed, Io };

    static UpdateError http(std::string reason) { return {Kind::Http, std::move(reason), {}}; }
    static UpdateError checksum(std::string expected, std::string actual) {
        return {Kind::ChecksumMismatch, std::move(expected), std::move(actual)};
    }
    static UpdateError signature(std::string reason) { return {Kind::Signature, std::move(reason), {}}; }
    static UpdateError policy(std::string sentence) { return {Kind::Policy, std::move(sentence), {}}; }
    static UpdateError install_failed(std::string sentence) {
        return {Kind::InstallFailed, std::move(sentence), {}};
    }
    static UpdateError io(std::string system_text) { return {Kind::Io, std::move(system_text), {}}; }

    Kind kind() const { return kind_; }
    // "http error: {}", "checksum mismatch: expected {}, got {}", "signature verification
    // failed: {}", "verification policy not satisfied: {}", "install failed: {}", or the system
    // error's own text.
    std::string message() const;
    bool operator==(const UpdateError&) const = default;

private:
    UpdateError(Kind kind, std::string first, std::string second)
        : kind_(kind), first_(std::move(first)), second_(std::move(second)) {}
    Kind kind_;
    std::string first_;
    std::string second_;
};

}  // namespace penloft::app::updates
