/*
 * Works out where a carried outline row may land and picks one landing for the pointer.
 * drop_places finds the row by id and branches: headings and paragraphs keep their depth and are
 * tested against the shown rows, while items and lists go through Gap, which offers one place for
 * each list level that fits between two neighbouring rows. choose_place takes those places with
 * the shown ids, turns each into a gap through place_gap and keeps the lowest score. No state is
 * kept between calls, and the index in Target refers to the span of places passed in.
 */
#include "penloft/app/outline/drop_places.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

namespace penloft::app::outline {

namespace {

bool is_heading(const OutlineEntry& row) { return row.kind.is<EntryKind::Heading>(); }
bool is_paragraph(const OutlineEntry& row) { return row.kind.is<EntryKind::Paragraph>(); }
bool is_list(const OutlineEntry& row) { return row.kind.is<EntryKind::List>(); }
bool is_item(const OutlineEntry& row) { return row.kind.is<EntryKind::Item>(); }

bool contains(std::span<const SharedText> ids, const SharedText& id) {
    return std::ranges::find(ids, id) != ids.end();
}

// Every place keeps the carried row's own depth and has no list level. A paragraph may land before
// any shown candidate or at the end; a heading must also fit the depths on both sides.
std::vector<DropPlace> heading_or_paragraph_places(const RowsView& view, size_t carried) {
    const uint64_t c = view.rows[carried].depth;
    const bool heading = is_heading(view.rows[carried]);
    std::vector<DropPlace> places;
    std::optional<uint64_t> previous_depth;
    for (size_t at = 0; at < view.rows.size(); ++at) {
        const OutlineEntry& row = view.rows[at];
        bool candidate = is_heading(row) || is_paragraph(row);
        // A list inside an item is no candidate, so headings and paragraphs cannot land in the
        // middle of a nested list.
        if (is_list(row)) {
            const auto parent = view.parent(at);
            candidate = !parent || !is_item(view.rows[*parent]);
        }
        if (!candidate || !is_shown(view, at)) continue;
        const uint64_t d = row.depth;
        // The depth above is that of the last shown candidate, recorded even when its own place is
        // refused below. The first candidate counts as its own predecessor.
        const uint64_t before = previous_depth.value_or(d);
        previous_depth = d;
        // With c = 1, a row at depth 1 after one at depth 2 passes (1 <= 1 <= 2), but after one at
        // depth 0 it passes only because its own depth raises the bound to 1. Rows under the
        // carried heading are deeper than c, so it cannot land inside its own section.
        if (heading && !(d <= c && c <= std::max(before, d))) continue;
        places.push_back({row.node, row.id, c, std::nullopt});
    }
    // At the end no row follows, so only the last shown candidate bounds the heading; with none
    // shown, only depth 0 fits.
    if (!heading || c <= previous_depth.value_or(0)) {
        places.push_back({std::nullopt, std::nullopt, c, std::nullopt});
    }
    return places;
}

// One gap's places between list rows; see places_between in the list case below.
struct Gap {
    const RowsView& view;
    uint8_t limit = 0;
    // Candidate row positions, shown or not.
    const std::vector<size_t>& candidates;
    bool carried_is_list = false;

    // The two arguments count differently: previous is a position in view.rows, next_candidate an
    // index into candidates.
    void add(std::optional<size_t> previous, std::optional<size_t> next_candidate,
             std::vector<DropPlace>& places) const {
        const auto next =
            next_candidate ? std::optional(candidates[*next_candidate]) : std::nullopt;
        const ListContext p =
            previous ? list_context(view.rows, *previous) : ListContext{ListClass::Other, 0};
        const bool p_item = p.kind == ListClass::Item;
        const bool p_list = p.kind == ListClass::List;
        // The level may not fall below that of a following item or list, or the rows after the gap
        // would be cut off from their parent level.
        int low = 1;
        if (next) {
            const ListContext n = list_context(view.rows, *next);
            if (n.kind == ListClass::Item || n.kind == ListClass::List) low = n.level;
        }
        // An item above allows one level deeper. Between a level 2 item and a level 1 item, with
        // limit 9, low is 1 and high is 3, giving three places.
        const int after_p = p_item ? p.level + 1 : p_list ? p.level : 1;
        if (limit < low) return;
        const int high = std::min<int>(limit, std::max(after_p, low));

        // base is the row depth of an item at first_level; each further level adds two, one for
        // the nested list and one for its item. After a level 2 item at depth 3, levels 1, 2 and 3
        // give depths 1, 3 and 5.
        int64_t base = 1;
        int first_level = 1;
        if (previous) {
            const auto depth = static_cast<int64_t>(view.rows[*previous].depth);
            if (p_item) {
                base = depth;
                first_level = p.level;
            } else if (p_list) {
                base = depth + 1;
                first_level = p.level;
            } else {
                base = depth + (is_heading(view.rows[*previous]) ? 2 : 1);
            }
        }
        // List rows are passed over as anchors, so the run goes before the first heading,
        // paragraph or item from here on, even a hidden one. The line still stands at the next row
        // itself, which may be a list.
        std::optional<core::Ulid> anchor;
        if (next_candidate) {
            for (size_t k = *next_candidate; k < candidates.size(); ++k) {
                const OutlineEntry& row = view.rows[candidates[k]];
                if (is_heading(row) || is_paragraph(row) || is_item(row)) {
                    anchor = row.node;
                    break;
                }
            }
        }
        for (int level = low; level <= high; ++level) {
            const int64_t g = std::max<int64_t>(base + 2 * (level - first_level), 0);
            // A carried list row stands one depth above its first item.
            const int64_t depth = carried_is_list ? std::max<int64_t>(g - 1, 0) : g;
            places.push_back({anchor, next ? std::optional(view.rows[*next].id) : std::nullopt,
                              static_cast<uint64_t>(depth),
                              static_cast<uint8_t>(std::clamp(level, 1, 9))});
        }
    }
};

std::vector<DropPlace> list_places(const RowsView& view, size_t carried) {
    const ListContext own = list_context(view.rows, carried);
    if (own.kind != ListClass::Item && own.kind != ListClass::List) return {};
    const std::vector<SharedText> carried_rows = carried_ids(view, carried);
    uint8_t deepest = own.level;
    bool any_item = false;
    // Finds the deepest item level in the carried run; the first item found replaces the starting
    // value.
    for (const SharedText& id : carried_rows) {
        const auto at = view.position(id.view());
        const auto* item = at ? view.rows[*at].kind.get<EntryKind::Item>() : nullptr;
        if (!item) continue;
        deepest = any_item ? std::max(deepest, item->list_depth) : item->list_depth;
        any_item = true;
    }
    // Leaves room for nested items to stay within level 9: an item at level 2 carrying one at
    // level 4 gets limit 7, which puts the nested one at 9.
    const auto limit = static_cast<uint8_t>(own.level - deepest + 9);

    std::vector<size_t> candidates;
    for (size_t at = 0; at < view.rows.size(); ++at) {
        const OutlineEntry& row = view.rows[at];
        // Carried rows are left out, so each gap is judged by the rows that stay behind.
        if ((is_heading(row) || is_paragraph(row) || is_list(row) || is_item(row)) &&
            !contains(carried_rows, row.id)) {
            candidates.push_back(at);
        }
    }
    const Gap gap{view, limit, candidates, is_list(view.rows[carried])};
    std::vector<DropPlace> places;
    std::optional<size_t> previous;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const size_t at = candidates[k];
        if (!is_shown(view, at)) continue;
        // No place is offered between a list row and its first remaining child; the gap above the
        // list row serves instead.
        const bool first_of_previous_list = previous && is_list(view.rows[*previous]) &&
                                            view.parent(at) == previous;
        if (!first_of_previous_list) gap.add(previous, k, places);
        previous = at;
    }
    gap.add(previous, std::nullopt, places);
    return places;
}

}  // namespace

std::optional<core::ExtentKind> block_kind(const OutlineEntry& row) {
    if (is_paragraph(row)) return core::ExtentKind::Block;
    if (is_heading(row)) return core::ExtentKind::Section;
    if (is_item(row)) return core::ExtentKind::Item;
    if (is_list(row)) return core::ExtentKind::List;
    return std::nullopt;
}

ListContext list_context(const Rows& rows, size_t position) {
    const OutlineEntry& row = rows[position];
    if (const auto* item = row.kind.get<EntryKind::Item>()) return {ListClass::Item, item->list_depth};
    if (is_list(row)) {
        // Only the row directly after the list is looked at; if it is not an item, the list has no
        // level and cannot be carried.
        const auto* next = position + 1 < rows.size() ? rows[position + 1].kind.get<EntryKind::Item>()
                                                      : nullptr;
        if (next) return {ListClass::List, next->list_depth};
        return {ListClass::Other, 0};
    }
    if (is_heading(row) || is_paragraph(row)) return {ListClass::Block, 0};
    return {ListClass::Other, 0};
}

std::vector<SharedText> carried_ids(const RowsView& view, size_t position) {
    const OutlineEntry& row = view.rows[position];
    std::vector<SharedText> ids{row.id};
    // Rows under this one follow it directly and are deeper, so the run ends at the first row of
    // equal or lesser depth.
    for (size_t at = position + 1; at < view.rows.size() && view.rows[at].depth > row.depth; ++at) {
        ids.push_back(view.rows[at].id);
    }
    if (is_item(row)) {
        const auto parent = view.parent(position);
        if (parent && is_list(view.rows[*parent]) && view.rows[*parent].children == 1) {
            ids.insert(ids.begin(), view.rows[*parent].id);
        }
    }
    return ids;
}

std::vector<DropPlace> drop_places(const RowsView& view, std::string_view carried_id) {
    const auto carried = view.position(carried_id);
    if (!carried) return {};
    const OutlineEntry& row = view.rows[*carried];
    if (is_heading(row) || is_paragraph(row)) return heading_or_paragraph_places(view, *carried);
    if (is_item(row) || is_list(row)) return list_places(view, *carried);
    return {};
}

std::optional<size_t> place_gap(const DropPlace& place, std::span<const SharedText> shown) {
    if (!place.row) return shown.size();
    const auto found = std::ranges::find(shown, *place.row);
    if (found == shown.end()) return std::nullopt;
    return static_cast<size_t>(found - shown.begin());
}

std::optional<Target> choose_place(std::span<const DropPlace> places,
                                   std::span<const SharedText> shown, float y, float x) {
    const auto n = static_cast<float>(shown.size());
    // Heights above the list count as gap 0 and heights below it as gap n. At y = 50, s is about
    // 1.52 and rounds to gap 2.
    const float s = std::clamp(y / kRowPitch, 0.0f, n);
    const float frac = s - std::trunc(s);
    const size_t under =
        std::min(static_cast<size_t>(std::floor(s)) + (frac >= 0.5f ? 1 : 0), shown.size());
    std::optional<Target> best;
    std::tuple<size_t, int, uint32_t> best_score;
    for (size_t i = 0; i < places.size(); ++i) {
        const auto gap = place_gap(places[i], shown);
        if (!gap) continue;
        const size_t distance = *gap > under ? *gap - under : under - *gap;
        const int side = (*gap < under && frac >= 0.5f) || (*gap > under && frac < 0.5f) ? 1 : 0;
        const double h = std::round(std::abs(static_cast<double>(indent_x(places[i].depth)) - x));
        // Converting a double too large for uint32_t is undefined, so the distance is capped
        // first.
        const auto across = h >= static_cast<double>(std::numeric_limits<uint32_t>::max())
                                ? std::numeric_limits<uint32_t>::max()
                                : static_cast<uint32_t>(h);
        // Tuples compare from left to right, so indent only decides between places equal in the
        // earlier parts. At x = 60, depth 2 (56) scores 4 and beats depth 3 (80), which scores 20.
        const auto score = std::tuple{distance, side, across};
        if (!best || score < best_score) {
            best = Target{i, *gap};
            best_score = score;
        }
    }
    return best;
}

}  // namespace penloft::app::outline
