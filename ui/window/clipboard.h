// What passes through the system clipboard: plain text and data under MIME type names. A plain
// value, read and written on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct ClipboardFormat {
    std::string mime_type;
    std::string data;
    friend bool operator==(const ClipboardFormat&, const ClipboardFormat&) = default;
};

struct ClipboardItem {
    std::optional<std::string> text;
    std::vector<ClipboardFormat> formats;

    // The data under `mime_type`, if the item has it.
    const std::string* format(std::string_view mime_type) const {
        for (const auto& entry : formats) {
            if (entry.mime_type == mime_type) return &entry.data;
        }
        return nullptr;
    }

    friend bool operator==(const ClipboardItem&, const ClipboardItem&) = default;
};

}  // namespace ui
