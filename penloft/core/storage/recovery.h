// What opening a document had to do instead of restoring its engine history, and the notice
// the window shows for it. Plain values.
#pragma once

#include <cstdint>
#include <string_view>

namespace penloft::core::storage {

enum class Recovery : uint8_t {
    // The engine's history could not be read; the document opened from its readable text.
    EngineHistoryUnreadable,
    // The engine's history holds the readable text at no version it offers.
    EngineHistoryNotOfText,
};

std::string_view notice(Recovery recovery);

// A part of a binary file that could not be read, which its engine history stood in for.
enum class DamagedPart : uint8_t {
    // Its details: where in the history the document stood.
    Details,
    // Its readable text, taken from the engine history at the version the file was saved at.
    Text,
};

std::string_view notice(DamagedPart part);

// The notice for a file whose engine history was restored while its steps and paths, which
// the history pane shows, could not be read.
inline constexpr std::string_view steps_lost_notice =
    "this penloft's list of steps could not be read; it opened at the version it was saved at, "
    "and its history starts afresh from there";

}  // namespace penloft::core::storage
