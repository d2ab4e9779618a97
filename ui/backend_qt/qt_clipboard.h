// The system clipboard through Qt's. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/window/clipboard.h"

namespace ui::backend_qt {

std::optional<ClipboardItem> read_clipboard(const std::vector<std::string>& mime_types);
void write_clipboard(const ClipboardItem& item);

}  // namespace ui::backend_qt
