// A writer's title made fit to be one entry of a folder: export folders and files are named
// after it. Pure function; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace penloft::core::export_ {

// The longest entry name the file systems we write to accept, in bytes.
inline constexpr size_t kEntryNameLimit = 255;

// `title` with "/", NUL and every control character (C0, DEL and C1) as "_", cut at a character
// boundary so that `room_after` more bytes still fit the limit. Bytes that are not UTF-8 stay
// as they are; only whole sequences are kept or dropped.
std::string entry_name(std::string_view title, size_t room_after);

}  // namespace penloft::core::export_
