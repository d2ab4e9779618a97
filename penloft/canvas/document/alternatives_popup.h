// The alternatives popup: a searchable list with one row per take of the choice point at the
// caret, and the host that draws it beside the caret over the rest of the window. The view
// listens to the list: a selected row previews its take, a confirmed row puts it in use. Rows
// are told apart by entry index, whatever the search keeps. Main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "penloft/canvas/document/element/frame_geometry.h"
#include "penloft/canvas/palette.h"
#include "penloft/canvas/popup_runs.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/kit/list.h"

namespace penloft::canvas::alternatives {

inline constexpr const char* kPopupHostId = "penloft-alternatives";

// "alternative-" and the take's ULID.
std::string row_id(const core::Ulid& take);

// The list's rows: the entries a search keeps, drawn with their marks and misspelt words.
class AlternativeList final : public ui::ListDelegate {
public:
    AlternativeList(marks::PopupEntries entries, size_t selected, ElementStyle style);

    size_t items_count() const override { return rows_.size(); }
    std::optional<size_t> selected_index() const override { return selected_; }
    void set_selected_index(std::optional<size_t> index) override { selected_ = index; }
    ui::AnyElement render_item(size_t index, bool selected, ui::Window& window,
                               ui::App& app) override;
    std::string accessible_name(size_t index) const override;
    // Keeps the entries whose text or label holds the query, ignoring case.
    void perform_search(std::string_view query) override;

    const marks::PopupEntries& entries() const { return entries_; }
    // The entry a row shows; none past the rows.
    std::optional<size_t> entry_of_row(size_t row) const;

private:
    marks::PopupEntries entries_;
    ElementStyle style_;
    std::vector<size_t> rows_;
    std::optional<size_t> selected_;
};

// The popup's entity: it owns the list.
class AlternativesPopup {
public:
    static ui::Entity<AlternativesPopup> make(ui::App& app, marks::PopupEntries entries,
                                              size_t selected, const ElementStyle& style);

    const ui::Entity<ui::List>& list() const { return list_; }
    // The entry the list's row shows.
    std::optional<size_t> entry_of_row(ui::App& app, size_t row) const;

    ui::AnyElement render(ui::Window& window, ui::Context<AlternativesPopup>& cx);

private:
    explicit AlternativesPopup(ui::Entity<ui::List> list) : list_(std::move(list)) {}
    ui::Entity<ui::List> list_;
};

// The element that draws the popup below `anchor` (window coordinates), or wherever the window
// has room, framed in the palette's surface, border and shadow.
ui::AnyElement popup_host(const ui::Entity<AlternativesPopup>& popup, ui::Bounds anchor,
                          const Palette& palette);

// The entry of the take in use as the first stretch of `alt` in `shown` records it, no further
// than the last entry; 0 when `alt` has no stretch there.
size_t initial_entry(const shared::DocumentText& shown, const core::Ulid& alt, size_t entries);

// What the popup opens beside: the caret as last drawn; else the first rectangle of the choice
// point's text; else the main column.
ui::Bounds popup_anchor(const FrameGeometry& frame, const core::Ulid& alt);

}  // namespace penloft::canvas::alternatives
