/*
 * Finds a text by scanning a small constant table for its key.
 */
#include "ui/kit/texts.h"

#include <array>
#include <utility>

namespace ui {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kTexts{{
    {"List.search_placeholder", "Search..."},
    {"List.empty", "No matches"},
    {"Select.placeholder", "Select..."},
    {"Dialog.close", "Close"},
}};

}  // namespace

std::string_view kit_text(std::string_view key) {
    for (const auto& [name, text] : kTexts) {
        if (name == key) return text;
    }
    // This returns the caller's own view, which lasts only as long as the string behind the key,
    // while the table's texts are literals and last for good.
    return key;
}

}  // namespace ui
