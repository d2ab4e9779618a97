// The system clipboard through Qt's. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/window/clipboard.h"

namespace ui::backend_qt {

std::optional<ClipboardItem> read_clipboard(const std::vector<std::string>& mime_types);
void write_clipboard(const ClipboardItem& item);
// The X11 primary selection's text; none where the platform keeps no primary selection.
std::optional<std::string> read_primary_selection();
void write_primary_selection(std::string_view text);

}  // namespace ui::backend_qt
