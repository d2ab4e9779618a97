// Moving the current row of the Export All list: only choice-point and take rows can be
// current; headings are passed over. Pure function; any thread.
#pragma once

#include <optional>
#include <span>

#include "penloft/shared/outline/export_rows.h"
#include "penloft/shared/shared_text.h"

namespace penloft::app::export_pane {

// Whether a row can be current: a choice point or a take.
bool is_selectable(const shared::outline::ExportRow& row);
// The row's key, its id.
const shared::SharedText& row_key(const shared::outline::ExportRow& row);

// The key of the selectable row `offset` places from the one keyed `current`, held at the first
// and the last (no wrapping); the first selectable row when `current` is none or names no
// selectable row; none when no row is selectable.
std::optional<shared::SharedText> step_row(std::span<const shared::outline::ExportRow> rows,
                                           const std::optional<shared::SharedText>& current,
                                           int offset);

}  // namespace penloft::app::export_pane
