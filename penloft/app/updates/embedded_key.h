// The public half of the key that signs releases, as minisign writes it (CR LF line ends). Its
// secret half is kept by whoever publishes releases, never in the repository.
#pragma once

#include <string_view>

namespace penloft::app::updates {

inline constexpr std::string_view kReleaseKeyFile =
    "untrusted comment: minisign public key DA7C4E93F3B91A0C\r\n"
    "RWQMGrnzk0582tBKlA/v+dgAHf5YT6+quDvtaE9XdUSGunGtzUJGXVLz\r\n";

}  // namespace penloft::app::updates
