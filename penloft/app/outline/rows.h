// The outline pane's rows as it reads them: the shared outline entries with their lookups and
// the writer's open flags, and what follows from them: which rows are open and shown, the row
// that stands for a hidden one, and the small texts a row shows. Pure functions; main thread,
// like the pane.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/entry.h"
#include "penloft/shared/shared_text.h"

namespace penloft::app::outline {

using shared::SharedText;
using shared::outline::EntryKind;
using shared::outline::OutlineEntry;

using Rows = std::vector<OutlineEntry>;
// Open flags by row id; a row without one takes its default.
using OpenFlags =
    std::unordered_map<SharedText, bool, shared::SharedTextHash, shared::SharedTextEqual>;

// What every question below reads; the three must come from one refresh.
struct RowsView {
    const Rows& rows;
    const shared::outline::Lookups& lookups;
    const OpenFlags& open;

    std::optional<size_t> position(std::string_view id) const;
    // The parent row's position; none at the top or when the parent has no row.
    std::optional<size_t> parent(size_t position) const;
};

// A row without children is never open; otherwise its stored flag, else its default.
bool is_open(const RowsView& view, const OutlineEntry& row);
// Every ancestor is open; a chain that reaches a missing row is not shown.
bool is_shown(const RowsView& view, size_t position);
// The ids of the shown rows in order, leaving out `hidden` (the rows a drag carries).
std::vector<SharedText> shown_row_ids(const RowsView& view, std::span<const SharedText> hidden);
// The outermost closed ancestor of the row, else the row itself.
SharedText nearest_shown_row(const RowsView& view, size_t position);

// The name or text that the row's name slot shows: the first text.
const SharedText& first_text(const OutlineEntry& row);
// The text after the name: a named row's own text, else its detail.
const SharedText& second_text(const OutlineEntry& row);
// The text of the row's node: the second text of a named row, else the first.
const SharedText& node_text(const OutlineEntry& row);
// "· 1 item" or "· <n> items" for a list; none for the other kinds.
std::optional<std::string> count_label(const OutlineEntry& row);

// `text` cut to at most `max_chars` characters, the last of them "…" when it was longer; cut
// between characters, never inside one. Invalid bytes count as one character each.
std::string cut_to(std::string_view text, size_t max_chars);

}  // namespace penloft::app::outline
