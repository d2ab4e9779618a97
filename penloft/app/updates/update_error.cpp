/*
 * Builds the message from the kind and one or two stored texts; the second is used only by a
 * checksum mismatch, and an Io error gets no prefix.
 */
#include "penloft/app/updates/update_error.h"

#include <fmt/format.h>

namespace penloft::app::updates {

std::string UpdateError::message() const {
    switch (kind_) {
        case Kind::Http: return "http error: " + first_;
        case Kind::ChecksumMismatch: return fmt::format("checksum mismatch: expected {}, got {}", first_, second_);
        case Kind::Signature: return "signature verification failed: " + first_;
        case Kind::Policy: return "verification policy not satisfied: " + first_;
        case Kind::InstallFailed: return "install failed: " + first_;
        case Kind::Io: return first_;
    }
    // Reached only if the kind holds a value outside the enum.
    return first_;
}

}  // namespace penloft::app::updates
