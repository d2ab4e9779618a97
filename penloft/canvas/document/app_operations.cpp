// What the rest of the application asks of the view: the outline's take operations and row
// moves, the popup's preview and confirmation, the node flash, span labels on hover,
// collaborators' carets, the appearance and face, and queries on the caret and the layout.
#include <algorithm>
#include <chrono>

#include "penloft/canvas/document/document_view.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/alternatives/text_of.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

namespace {

constexpr auto kFlashLength = std::chrono::milliseconds(600);
constexpr auto kHoverDelay = std::chrono::milliseconds(500);

// The pointer leads into `text.regions`, so it is good only while that text lives; null means the
// node has no stretch in it. Callers that refresh the view must look the region up again.
const shared::AlternativeRegion* first_region_of(const ShownText& text, const core::Ulid& node) {
    const auto found = std::ranges::find_if(text.regions, [&](const auto& r) { return r.alt == node; });
    return found == text.regions.end() ? nullptr : &*found;
}

}  // namespace

// Gives byte ranges in the order of the regions, neither merged nor sorted. A choice point with
// several stretches gives several ranges, and one that is not shown gives an empty vector.
std::vector<CharRange> shown_ranges_of(std::span<const shared::AlternativeRegion> regions,
                                       const core::Ulid& node) {
    std::vector<CharRange> ranges;
    for (const auto& region : regions) {
        if (region.alt == node) ranges.push_back({region.start, region.end});
    }
    return ranges;
}

void DocumentView::select_alternative(const core::Ulid& alternative, const core::Ulid& take,
                                      ui::Context<DocumentView>& cx) {
    // The pattern of the take operations here: the session makes the change first, a failure is
    // reported and leaves the view as it was, and only a success refreshes the view.
    if (auto done = session_.select_take(alternative, take); !done) {
        report_session_failure("select", done.error());
        return;
    }
    refresh(cx);
}

void DocumentView::delete_take(const core::Ulid& alternative, const core::Ulid& take,
                               ui::Context<DocumentView>& cx) {
    if (auto done = session_.delete_take(alternative, take); !done) {
        report_session_failure("delete alternative", done.error());
        return;
    }
    refresh(cx);
    // Asked after the refresh, because deleting a take can change whether the choice point still
    // has a stretch in the shown text. It becomes the active one only if a stretch is found.
    active_alt_.reset();
    if (first_region_of(*shown(), alternative) != nullptr) active_alt_ = alternative;
}

void DocumentView::label_take(const core::Ulid& alternative, const core::Ulid& take,
                              std::optional<std::string> label, ui::Context<DocumentView>& cx) {
    if (auto done = session_.label_take(alternative, take, label); !done) {
        report_session_failure("label", done.error());
        return;
    }
    refresh(cx);
}

void DocumentView::name_alternative(const core::Ulid& alternative, std::optional<std::string> name,
                                    ui::Context<DocumentView>& cx) {
    if (auto done = session_.name_alt(alternative, name); !done) {
        report_session_failure("name", done.error());
        return;
    }
    refresh(cx);
}

// Puts the caret at the start of the node's first stretch and returns false, with nothing changed,
// when there is none. The column is reset before the move because move_caret_to reads its offset
// in the current column, while this offset was measured in shown().
bool DocumentView::caret_to_node(const core::Ulid& node, ui::Context<DocumentView>& cx) {
    const auto* region = first_region_of(*shown(), node);
    if (region == nullptr) return false;
    marked_range_.reset();
    goal_x_.reset();
    column_ = Column{};
    move_caret_to(shown()->char_of_byte(region->start), true, false, false, cx);
    return true;
}

bool DocumentView::focus_node(const core::Ulid& node, ui::Window& window, ui::Context<DocumentView>& cx) {
    // The focus moves only after the caret did, so a node that is not shown leaves the keyboard
    // where it was.
    if (!caret_to_node(node, cx)) return false;
    focus_handle_.focus(window.focus());
    return true;
}

// Reaches more nodes than caret_to_node. It tries the shown regions, then the projection's text
// entries, then its markers, and takes the first match. A region's start is a byte and must be
// converted, while the projection's positions are used as caret offsets directly.
bool DocumentView::move_caret_to_node(const core::Ulid& node, ui::Context<DocumentView>& cx) {
    std::optional<uint64_t> offset;
    if (const auto* region = first_region_of(*shown(), node)) {
        offset = shown()->char_of_byte(region->start);
    } else {
        const auto projection = session_.projection();
        for (const auto& entry : projection->texts) {
            if (entry.node == node) {
                offset = entry.global.start;
                break;
            }
        }
        // The `!offset` test does two jobs: it skips the markers when a text entry was found, and
        // it stops the loop at the first matching marker.
        for (size_t i = 0; !offset && i < projection->markers.size(); ++i) {
            if (projection->markers[i].node == node) offset = projection->markers[i].global.start;
        }
    }
    if (!offset) return false;
    marked_range_.reset();
    goal_x_.reset();
    column_ = Column{};
    move_caret_to(*offset, true, false, false, cx);
    return true;
}

bool DocumentView::caret_to_alt_end(const core::Ulid& alternative, ui::Context<DocumentView>& cx) {
    const auto ranges = shown_ranges_of(shown()->regions, alternative);
    if (ranges.empty()) return false;
    uint64_t end = 0;
    // The stretches need not end in order, so the largest end is taken: ranges 10 to 14 and 20 to
    // 26 give byte 26, which is then converted to a character offset.
    for (const auto& range : ranges) end = std::max(end, range.end);
    goal_x_.reset();
    move_caret_to(shown()->char_of_byte(end), false, false, false, cx);
    // Read after the move, since caret_cursor describes where the session's caret is now.
    anchor_path_ = caret_cursor();
    return true;
}

// Builds the text as it would read with the take at `index`, from a copy of the configuration with
// that one choice replaced, so the session's document is not changed. For the take already in use
// the preview stays null. An index past the entries, or no open popup, does nothing.
void DocumentView::preview_take(size_t index, ui::Context<DocumentView>& cx) {
    if (!popup_ || index >= popup_->entries.size()) return;
    SharedShown preview;
    if (index != popup_->current) {
        auto configuration = session_.document().configuration;
        configuration[popup_->alternative] = popup_->entries[index];
        preview = std::make_shared<const ShownText>(shared::alternatives::text_of(
            session_.document().root, configuration, session_.document().marks));
    }
    popup_->previewed = index;
    popup_->preview = std::move(preview);
    cx.notify();
}

void DocumentView::confirm_take(size_t index, ui::Context<DocumentView>& cx) {
    if (!popup_ || index >= popup_->entries.size()) return;
    // The state is moved out and the popup closed before the selection, so the refresh runs
    // without a popup while its alternative and entries are still at hand for the calls below.
    const PopupState popup = std::move(*popup_);
    popup_.reset();
    active_alt_.reset();
    refocus_ = true;
    // Confirming the take already in use makes no change to the document; the caret still goes to
    // the end of the choice point.
    if (index != popup.current) select_alternative(popup.alternative, popup.entries[index], cx);
    (void)caret_to_alt_end(popup.alternative, cx);
    cx.notify();
}

void DocumentView::flash_node(const core::Ulid& node, ui::Context<DocumentView>& cx) {
    // A node with no stretch in the shown text has nothing to light up, so it starts no flash and
    // no scroll.
    if (first_region_of(*shown(), node) == nullptr) return;
    // The framework animates every frame it is asked for, so the fade needs no timer of its own.
    flash_ = NodeFlash{node, std::nullopt, cx.app().dispatcher().now()};
    reveal_->node = node;
    cx.notify();
}

// Fades from 1 to 0, slowly at both ends. At 150 ms t is 0.25, eased is 0.125 and the alpha 0.875;
// at 300 ms the alpha is 0.5; at 450 ms it is 0.125. From 600 ms on there is no value. Nothing is
// cleared here, so flash_ may still be set after the fade has ended.
std::optional<std::pair<core::Ulid, float>> DocumentView::flash_alpha(const ui::App& app) const {
    if (!flash_) return std::nullopt;
    const auto now = app.dispatcher().now();
    // A clock reading not later than the start counts as no time passed, which keeps the alpha at
    // 1 or below.
    const auto elapsed = now > flash_->started ? now - flash_->started : std::chrono::nanoseconds(0);
    if (elapsed >= kFlashLength) return std::nullopt;
    // The 0.6 is kFlashLength in seconds. Change both together, or the fade will end early or be
    // cut off.
    const double t = std::chrono::duration<double>(elapsed).count() / 0.6;
    const double eased = t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
    return std::pair{flash_->node, float(1 - eased)};
}

std::optional<shared::SharedText> DocumentView::span_label(const core::Ulid& node) const {
    const auto* region = first_region_of(*main_text(), node);
    if (region == nullptr || !region->label) return std::nullopt;
    return shared::SharedText(*region->label);
}

// Starts the wait for a label when the pointer enters a new span. The early return matters:
// without it each pointer movement inside the same span would start the wait again. A span with no
// label clears the old one and starts no task.
void DocumentView::hover_span(std::optional<core::Ulid> span, ui::Context<DocumentView>& cx) {
    if (span == hover_span_) return;
    hover_span_ = span;
    hover_task_.reset();
    hover_label_.reset();
    if (span && span_label(*span)) {
        // The node is captured by value and the view weakly, so the waiting task neither refers to
        // the caller's argument nor keeps the view alive.
        hover_task_ = cx.spawn([node = *span](ui::WeakEntity<DocumentView> view, ui::AsyncApp app) -> ui::Task<void> {
            co_await app.foreground().timer(kHoverDelay);
            (void)view.update(app.app(), [&](DocumentView& self, ui::Context<DocumentView>& c) {
                // The pointer may have gone to another span during the wait; the label appears
                // only if this one is still hovered.
                if (self.hover_span_ != node) return;
                self.hover_label_ = node;
                c.notify();
            });
        });
    }
    cx.notify();
}

void DocumentView::set_hover_node(std::optional<core::Ulid> node, ui::Context<DocumentView>& cx) {
    if (node == hover_node_) return;
    hover_node_ = node;
    cx.notify();
}

void DocumentView::set_remote_caret(shared::SharedText name, core::NodeCursor cursor,
                                    ui::Context<DocumentView>& cx) {
    // One caret is kept for each name, so a new position replaces the old one.
    remote_carets_.insert_or_assign(std::move(name), std::move(cursor));
    cx.notify();
}

void DocumentView::remove_remote_caret(const shared::SharedText& name, ui::Context<DocumentView>& cx) {
    remote_carets_.erase(name);
    cx.notify();
}

// The carets are stored as node cursors and turned into offsets at each call, so they follow edits
// to the document. A cursor that does not resolve now is left out of the result but stays stored,
// and may resolve again later.
std::vector<std::pair<shared::SharedText, uint64_t>> DocumentView::remote_caret_offsets() {
    std::vector<std::pair<shared::SharedText, uint64_t>> offsets;
    const auto projection = session_.projection();
    for (const auto& [name, cursor] : remote_carets_) {
        if (auto position = session_.resolve_cursor(cursor)) {
            offsets.emplace_back(name, core::projected_offset(*projection, *position));
        }
    }
    return offsets;
}

void DocumentView::set_dark_appearance(bool dark, ui::Context<DocumentView>& cx) {
    if (style_.palette.dark == dark) return;
    style_.palette = Palette::make(dark);
    cx.notify();
}

void DocumentView::set_face(std::shared_ptr<const std::string> family, float advance_ratio,
                            ui::Context<DocumentView>& cx) {
    // Compares the family names and not the pointers, so an equal name in a new string causes no
    // redraw. `family` must not be null.
    if (*family == *style_.font_family && advance_ratio == style_.advance_ratio) return;
    style_.font_family = std::move(family);
    style_.advance_ratio = advance_ratio;
    cx.notify();
}

// Returns the stretch at the caret with a code for the caret's place: 1 inside the choice point, 0
// outside it at the start, 2 outside it otherwise. For a stretch of bytes 5 to 12, a caret outside
// the choice point gives 0 at byte 5 and 2 at byte 12.
std::optional<std::pair<shared::AlternativeRegion, uint8_t>> DocumentView::span_at_caret() const {
    const ColumnView view = column_view();
    const auto& text = *view.text;
    const uint64_t unit = text.byte_of_char(std::min(caret_offset(), text.utf8.chars));
    // Searches from the last region and counts both ends as touching. Where one stretch ends at
    // byte 12 and a later one in the list starts there, the later one is found.
    const auto found = std::find_if(text.regions.rbegin(), text.regions.rend(), [&](const auto& r) {
        return r.start <= unit && unit <= r.end;
    });
    if (found == text.regions.rend()) return std::nullopt;
    const auto& caret = session_.caret();
    const auto* entry = caret ? view.projection->text_entry_at(*caret) : nullptr;
    // Asks the tree and not the offset: at an edge the same offset can belong to text inside the
    // choice point or to its neighbour, and only the caret's node tells them apart.
    if (entry != nullptr && entry->lies_in(found->alt)) {
        return std::pair{*found, uint8_t(1)};
    }
    return std::pair{*found, uint8_t(unit == found->start ? 0 : 2)};
}

std::optional<core::Ulid> DocumentView::alt_id_at_caret() const {
    if (auto at = session_.alt_at_caret()) return at->alt;
    return std::nullopt;
}

FrameGeometry DocumentView::geometry() const { return *geometry_; }

// `take` matters only for column 2, where it names the panel. A column that is not prepared, an
// unknown take or a block past the end gives no runs.
std::optional<std::vector<ui::TextRun>> DocumentView::block_runs(uint8_t column, const core::Ulid& take,
                                                                  size_t block) const {
    std::shared_ptr<const PreparedColumn> prepared;
    if (column == 0) prepared = layout_->main_prepared;
    if (column == 1) prepared = layout_->second_prepared;
    if (column == 2 && stack_) {
        // Panels and laid-out columns are matched by position. Both sizes are tested because the
        // stack may hold more panels than the layout has columns for.
        for (size_t i = 0; i < stack_->panels.size() && i < layout_->stack_columns.size(); ++i) {
            if (stack_->panels[i].take == take) prepared = layout_->stack_columns[i];
        }
    }
    if (!prepared || block >= prepared->texts.size()) return std::nullopt;
    return prepared->text_runs(block, style_);
}

}  // namespace penloft::canvas::document
