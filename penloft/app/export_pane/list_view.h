// The Export All list: the pane's rows with their guides, counts and check boxes, its current
// row and its four actions. Built fresh each frame by the pane's render. Main thread only.
#pragma once

#include "penloft/app/export_pane/export_pane.h"

namespace penloft::app::export_pane {

// Element ids and key context of the list.
inline constexpr const char* kListElementId = "export-list";
inline constexpr const char* kListKeyContext = "ExportAllList";
inline constexpr const char* kLastTakeTooltip = "A choice point keeps at least one take.";

// "check-" and the take's ULID text.
std::string check_box_id(const core::Ulid& take);

ui::AnyElement render_list(const ExportPane& pane, ui::Window& window,
                           ui::Context<ExportPane>& cx);

}  // namespace penloft::app::export_pane
