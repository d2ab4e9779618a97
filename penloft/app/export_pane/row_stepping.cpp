/*
 * Steps through a list by key rather than by position: step_row gathers the rows that can be
 * current, in list order, looks for the current key among them, and answers the key at the clamped
 * offset.
 */
#include "penloft/app/export_pane/row_stepping.h"

#include <algorithm>
#include <vector>

namespace penloft::app::export_pane {

using shared::outline::ExportRow;

bool is_selectable(const ExportRow& row) {
    return !row.get<ExportRow::Heading>();
}

const shared::SharedText& row_key(const ExportRow& row) {
    return std::visit([](const auto& kind) -> const shared::SharedText& { return kind.id; },
                      row.variant());
}

std::optional<shared::SharedText> step_row(std::span<const ExportRow> rows,
                                           const std::optional<shared::SharedText>& current,
                                           int offset) {
    std::vector<const ExportRow*> selectable;
    for (const ExportRow& row : rows)
        if (is_selectable(row)) selectable.push_back(&row);
    if (selectable.empty()) return std::nullopt;
    // Having no current key gives the same end iterator as a failed search, so both cases reach
    // the one fallback below.
    const auto found = !current ? selectable.end()
                                : std::find_if(selectable.begin(), selectable.end(),
                                               [&](const ExportRow* row) {
                                                   return row_key(*row).view() == current->view();
                                               });
    if (found == selectable.end()) return row_key(*selectable.front());
    // Signed arithmetic lets the sum fall below zero before the clamp: with 4 selectable rows,
    // index 1 and offset -3 give -2, held at 0; offset 5 gives 6, held at 3.
    const auto last = static_cast<long>(selectable.size()) - 1;
    const long index = std::clamp(static_cast<long>(found - selectable.begin()) + offset, 0L, last);
    return row_key(*selectable[static_cast<size_t>(index)]);
}

}  // namespace penloft::app::export_pane
