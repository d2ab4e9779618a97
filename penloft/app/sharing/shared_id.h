// Shared document identifiers: "plf_" and a ULID in lower-case Crockford base32, 30 characters.
// The share command writes one to the clipboard; the open-shared command reads one back, also
// from a bare 128-bit hexadecimal number such as a UUID. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "penloft/core/model/ulid.h"

namespace penloft::app::sharing {

std::string shared_id_text(const core::Ulid& id);
// The canonical identifier that `text` names, or none: white space around it and letter case do
// not matter; any other written form of the ULID does.
std::optional<std::string> parse_shared_id(std::string_view text);

}  // namespace penloft::app::sharing
