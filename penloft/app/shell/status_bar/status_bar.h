// The band along the bottom of a document window: on the left the settings problem, the
// window's status message, or else the status hint, then the share's status; on the right the update notice and the word count. Rebuilt on every
// frame from what the window holds; absent parts leave their place empty.
#pragma once

#include <optional>
#include <string>

#include "ui/element/element.h"
#include "ui/kit/theme.h"

namespace penloft::app::shell::status_bar {

inline constexpr float kHeight = 28;

struct StatusBarContent {
    // What is wrong with the settings file, first on the left.
    std::optional<ui::AnyElement> settings_notice{};
    std::optional<std::string> message{};
    // A message that reports success reads in the foreground colour, others muted.
    bool message_is_good = false;
    std::optional<std::string> hint{};
    std::optional<std::string> share_status{};
    std::optional<ui::AnyElement> update_notice{};
    std::optional<std::string> word_count{};
};

// "status-bar", 28 px high with its top border, holding the message, else "status-hint" (cut
// where the left part ends), then the notice and "word-count" at the right end.
ui::AnyElement render(StatusBarContent content, const ui::Theme& theme);

}  // namespace penloft::app::shell::status_bar
