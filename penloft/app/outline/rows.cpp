/*
 * Most answers come from parent positions in one flat vector. Single-row questions climb from a
 * row through RowsView::parent, while shown_row_ids goes down the vector once, keeping a flag for
 * each row already passed. All of them decide openness through is_open, so stored flags and
 * defaults weigh the same throughout.
 */
#include "penloft/app/outline/rows.h"

namespace penloft::app::outline {

std::optional<size_t> RowsView::position(std::string_view id) const {
    return lookups.by_id.find(rows, id);
}

std::optional<size_t> RowsView::parent(size_t position) const {
    // A parent position past the end becomes none, so callers can index rows with the result;
    // `position` itself must already be in range.
    const auto parent = rows[position].parent.get();
    if (!parent || *parent >= rows.size()) return std::nullopt;
    return parent;
}

bool is_open(const RowsView& view, const OutlineEntry& row) {
    if (row.children == 0) return false;
    const auto stored = view.open.find(row.id);
    return stored != view.open.end() ? stored->second : row.open;
}

bool is_shown(const RowsView& view, size_t position) {
    for (size_t at = position; view.rows[at].parent.get();) {
        // The loop condition reads the raw field, so an empty answer here means a parent without a
        // row, not the top.
        const auto parent = view.parent(at);
        if (!parent) return false;
        at = *parent;
        if (!is_open(view, view.rows[at])) return false;
    }
    return true;
}

std::vector<SharedText> shown_row_ids(const RowsView& view, std::span<const SharedText> hidden) {
    std::vector<SharedText> ids;
    // A row is shown when its parent is shown and open: one pass in document order, where
    // parents come first.
    std::vector<char> shown_and_open(view.rows.size(), 0);
    for (size_t at = 0; at < view.rows.size(); ++at) {
        const OutlineEntry& row = view.rows[at];
        bool shown = true;
        if (row.parent.get()) {
            const auto parent = view.parent(at);
            shown = parent && *parent < at && shown_and_open[*parent];
        }
        if (!shown) continue;
        // Stored before the `hidden` test, so leaving out a carried row does not by itself leave
        // out its children.
        shown_and_open[at] = is_open(view, row);
        bool carried = false;
        for (const SharedText& id : hidden) carried = carried || id == row.id;
        if (!carried) ids.push_back(row.id);
    }
    return ids;
}

SharedText nearest_shown_row(const RowsView& view, size_t position) {
    std::vector<size_t> path{position};
    while (const auto parent = view.parent(path.back())) {
        // Positions must fall at each step, which ends the climb even if parents form a loop.
        if (*parent >= path.back()) break;
        path.push_back(*parent);
    }
    // Outermost ancestor first, stopping before index 0, the row itself: for path {7, 4, 2} it
    // tests row 2, then row 4.
    for (size_t i = path.size(); i-- > 1;) {
        if (!is_open(view, view.rows[path[i]])) return view.rows[path[i]].id;
    }
    return view.rows[position].id;
}

const SharedText& first_text(const OutlineEntry& row) { return row.text; }

const SharedText& second_text(const OutlineEntry& row) { return row.detail; }

const SharedText& node_text(const OutlineEntry& row) {
    return row.named ? second_text(row) : first_text(row);
}

std::optional<std::string> count_label(const OutlineEntry& row) {
    const auto* list = row.kind.get<EntryKind::List>();
    if (!list) return std::nullopt;
    if (list->items == 1) return "· 1 item";
    return "· " + std::to_string(list->items) + " items";
}

std::string cut_to(std::string_view text, size_t max_chars) {
    if (max_chars == 0) return {};
    size_t chars = 0;
    size_t cut = text.size();
    for (size_t at = 0; at < text.size();) {
        // Marks the character that gives way to the ellipsis: "héllo" with a limit of 3 cuts at
        // byte 3 and gives "hé…".
        if (chars == max_chars - 1) cut = at;
        const auto lead = static_cast<unsigned char>(text[at]);
        size_t width = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A broken or truncated sequence falls back to one byte, so the scan resumes at the very
        // next byte.
        for (size_t k = 1; k < width; ++k) {
            if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                width = 1;
                break;
            }
        }
        at += width;
        if (++chars > max_chars) return std::string(text.substr(0, cut)) + "…";
    }
    return std::string(text);
}

}  // namespace penloft::app::outline
