/*
 * Turns the takes of a choice point into a searchable list and places that list in a popup over
 * the frame. AlternativeList keeps the entries unchanged and holds a vector of the entry indices
 * that pass the search, so a row number has to go through that vector before it means an entry.
 * AlternativesPopup wraps the list in an entity, and popup_host frames it and passes it to a
 * zero-sized element that defers the drawing. Two helpers give the entry to select at first and
 * the rectangle to open beside.
 */
#include "penloft/canvas/document/alternatives_popup.h"

#include <algorithm>

#include "penloft/shared/alternatives/find_matches.h"
#include "ui/element/popup_placement.h"
#include "ui/element/text.h"

namespace penloft::canvas::alternatives {

namespace {

constexpr float kPopupWidth = 520;
constexpr float kTextSize = 14;

// Lays the styles from text_runs over the entry's text. Runs carry lengths and no positions, so
// `at` adds them up: runs of 4 and 3 bytes highlight {0, 4} and then {4, 7}. The runs therefore
// have to be in text order and without gaps.
ui::AnyElement row_text(const marks::PopupEntries& entries, size_t entry, const ElementStyle& style) {
    const auto& text = entries.entries[entry].text;
    ui::TextRun base;
    base.font = ui::font(*style.font_family);
    base.color = style.palette.ink;
    const auto runs = marks::text_runs(entries, entry, base, style.palette.misspelling);
    ui::Text shaped = ui::text(text ? *text : std::string());
    size_t at = 0;
    for (const ui::TextRun& run : runs) {
        ui::TextStyleRefinement refinement;
        refinement.font_weight = run.font.weight;
        refinement.font_style = run.font.style;
        refinement.underline = run.underline;
        refinement.strikethrough = run.strikethrough;
        (void)std::move(shaped).highlight({at, at + run.len}, std::move(refinement));
        at += run.len;
    }
    return ui::AnyElement(std::move(shaped));
}

// A missing text or label matches no query, so an entry without a label can still be kept by its
// text.
bool holds(const std::shared_ptr<const std::string>& text, std::string_view query) {
    return text && !shared::find_matches(*text, query, {}).empty();
}

// Draws nothing in place: the popup goes over the frame, beside its anchor.
class DeferredPopup {
public:
    using RequestLayoutState = std::optional<ui::AnyElement>;
    using PrepaintState = bool;

    DeferredPopup(ui::AnyElement content, ui::Bounds anchor)
        : content_(std::move(content)), anchor_(anchor) {}

    // Asks for an absolute box of zero size, so the popup takes no room from its siblings. The
    // content moves into the layout state here, which means one DeferredPopup can be laid out with
    // its content once.
    std::pair<ui::LayoutId, RequestLayoutState> request_layout(ui::Window& window, ui::App&) {
        ui::Style style;
        style.position = ui::Position::Absolute;
        style.width = ui::px(0);
        style.height = ui::px(0);
        return {window.request_layout(style, {}), std::move(content_)};
    }
    PrepaintState prepaint(ui::Bounds, RequestLayoutState& content, ui::Window& window, ui::App&) {
        // The content is handed to the deferred draw and then cleared, so a second prepaint with
        // the same state finds nothing and does not queue the popup twice.
        if (!content) return false;
        window.defer_draw(ui::AnyElement(ui::detail::PlacedPopup(std::move(*content), anchor_)),
                          ui::Point{0, 0});
        content.reset();
        return true;
    }
    void paint(ui::Bounds, RequestLayoutState&, PrepaintState&, ui::Window&, ui::App&) {}

private:
    std::optional<ui::AnyElement> content_;
    ui::Bounds anchor_;
};

}  // namespace

std::string row_id(const core::Ulid& take) {
    return "alternative-" + take.to_string();
}

AlternativeList::AlternativeList(marks::PopupEntries entries, size_t selected, ElementStyle style)
    : entries_(std::move(entries)), style_(std::move(style)) {
    // The empty query keeps every entry, so at this point row and entry numbers are the same and
    // `selected`, an entry index, can be used as a row. An index past the end leaves no row
    // selected.
    perform_search("");
    if (selected < rows_.size()) selected_ = selected;
}

ui::AnyElement AlternativeList::render_item(size_t index, bool, ui::Window&, ui::App&) {
    // `index` is a row and must be below items_count(); it is not checked here.
    const size_t entry = rows_[index];
    const auto& take = entries_.entries[entry];
    // The list draws the row itself: its height, padding and the selection's background.
    auto row = ui::div()
                   .id(ui::ElementId(row_id(take.take)))
                   .flex_row()
                   .items_center()
                   .gap(ui::px(12))
                   .text_size(ui::px(kTextSize))
                   .font_family(*style_.font_family)
                   .text_color(style_.palette.ink)
                   .child(ui::AnyElement(ui::div().child(row_text(entries_, entry, style_))));
    if (take.label && !take.label->empty())
        std::move(row).child(ui::AnyElement(
            ui::div()
                .text_color(tint(style_.palette.ink, style_.palette.label_alpha))
                .child(ui::AnyElement(ui::text(*take.label)))));
    return ui::AnyElement(std::move(row));
}

std::string AlternativeList::accessible_name(size_t index) const {
    const auto& text = entries_.entries[rows_[index]].text;
    return text ? *text : std::string();
}

// Rebuilds the rows from all entries, not from the rows of the last search, so a shorter query
// brings entries back. Rows stay in entry order: if entries 1 and 3 of four match, rows_ is {1, 3}
// and row 1 shows entry 3.
void AlternativeList::perform_search(std::string_view query) {
    rows_.clear();
    for (size_t entry = 0; entry < entries_.entries.size(); ++entry) {
        const auto& take = entries_.entries[entry];
        if (query.empty() || holds(take.text, query) || holds(take.label, query))
            rows_.push_back(entry);
    }
}

std::optional<size_t> AlternativeList::entry_of_row(size_t row) const {
    if (row >= rows_.size()) return std::nullopt;
    return rows_[row];
}

ui::Entity<AlternativesPopup> AlternativesPopup::make(ui::App& app, marks::PopupEntries entries,
                                                      size_t selected, const ElementStyle& style) {
    auto list = ui::List::make(
        app, std::make_unique<AlternativeList>(std::move(entries), selected, style));
    return app.new_entity<AlternativesPopup>(
        [&](ui::Context<AlternativesPopup>&) { return AlternativesPopup(std::move(list)); });
}

std::optional<size_t> AlternativesPopup::entry_of_row(ui::App& app, size_t row) const {
    // The cast holds because the constructor is private and make gives the list an AlternativeList
    // as its delegate. A different delegate there would need a change here too.
    const auto& rows = static_cast<const AlternativeList&>(list_.read(app).delegate());
    return rows.entry_of_row(row);
}

ui::AnyElement AlternativesPopup::render(ui::Window&, ui::Context<AlternativesPopup>&) {
    return ui::AnyElement(list_);
}

ui::AnyElement popup_host(const ui::Entity<AlternativesPopup>& popup, ui::Bounds anchor,
                          const Palette& palette) {
    auto frame = ui::div()
                     .id(ui::ElementId(kPopupHostId))
                     .w(ui::px(kPopupWidth))
                     .bg(palette.surface)
                     .border(ui::px(1))
                     .border_color(palette.border)
                     .rounded(ui::px(6))
                     .overflow_hidden()
                     .occlude()
                     .child(ui::AnyElement(popup));
    if (palette.shadow)
        std::move(frame).shadow({ui::BoxShadow{*palette.shadow, {0, 4}, 12, 0}});
    return ui::AnyElement(DeferredPopup(ui::AnyElement(std::move(frame)), anchor));
}

// Only the first stretch of `alt` counts. An active index of 4 with 3 entries gives 2, the last
// entry; the test for zero entries comes first because `entries - 1` would wrap round to a huge
// number.
size_t initial_entry(const shared::DocumentText& shown, const core::Ulid& alt, size_t entries) {
    for (const shared::AlternativeRegion& region : shown.regions) {
        if (region.alt != alt) continue;
        if (entries == 0) return 0;
        return std::min<size_t>(region.active, entries - 1);
    }
    return 0;
}

// Without a drawn caret, a record of `alt` that has no rectangles is passed over and the search
// goes on to the next one.
ui::Bounds popup_anchor(const FrameGeometry& frame, const core::Ulid& alt) {
    if (frame.caret) return *frame.caret;
    for (const TakeRects& rects : frame.take_rects)
        if (rects.id == alt && !rects.rects.empty()) return rects.rects.front();
    return frame.main_area;
}

}  // namespace penloft::canvas::alternatives
