/*
 * Turns laid-out columns into a complete set of window-space geometry for one frame: column areas,
 * takes, spelling, find matches, selection, carets and panels. It starts from the layout state and
 * scroll position, asks for spelling of the visible blocks, builds the rectangles, then serves
 * pending scroll requests against them. The finished geometry replaces the shared frame's
 * contents, from which paint draws. Work that must wait until after this pass, such as redraws and
 * spelling follow-ups, is deferred through the app.
 */
#include <algorithm>
#include <chrono>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/document_element.h"
#include "penloft/canvas/document/element/stack_signature.h"
#include "ui/core/app.h"
#include "ui/kit/tooltip.h"
#include "ui/window/window.h"

namespace penloft::canvas {
namespace {

ui::Bounds moved(ui::Bounds rect, ui::Point by) {
    rect.origin = rect.origin + by;
    return rect;
}

std::vector<ui::Bounds> moved_all(std::vector<ui::Bounds> rects, ui::Point by) {
    for (auto& rect : rects)
        rect = moved(rect, by);
    return rects;
}

std::vector<TakeRects> take_rects_of(const shared::DocumentText* text,
                                     std::span<const BlockLayout> blocks, ui::Point origin) {
    std::vector<TakeRects> result;
    if (text == nullptr) return result;
    // A region without rectangles still gets an entry, so users of the list must test for empty
    // rects before taking the first.
    for (const auto& span : text->regions) {
        result.push_back({span.alt, moved_all(blocks::text_rects(blocks, span.start, span.end), origin)});
    }
    return result;
}

float holding_line_height(std::span<const BlockLayout> blocks, uint64_t offset) {
    // Needs at least one block, because the index found is used directly; callers check for an
    // empty column first.
    return blocks[blocks::block_at(blocks, offset)].shape.line_height;
}

// The caret rectangle for `place`, 2 px wide and centred on the caret's x.
ui::Bounds caret_rect(std::span<const BlockLayout> blocks, uint64_t offset, bool at_line_start,
                      ui::Point origin) {
    const ui::Point at = blocks::caret_point(blocks, offset, at_line_start);
    return {{at.x - 1 + origin.x, at.y + origin.y}, {2, holding_line_height(blocks, offset)}};
}

std::span<const BlockLayout> blocks_of(const std::shared_ptr<const PlacedBlocks>& placed) {
    if (!placed) return {};
    // The span does not own the blocks, so the shared pointer it came from has to outlive it.
    return placed->blocks;
}

}  // namespace

DocumentElement::PrepaintState DocumentElement::prepaint(ui::Bounds bounds, RequestLayoutState& layout_state,
                                                         ui::Window& window, ui::App& app) {
    const ui::Hitbox hitbox = window.insert_hitbox(bounds, ui::HitboxBehavior::Normal);
    ElementLayout& state = *layout_state;
    const Palette& palette = style.palette;
    FrameGeometry geometry;
    geometry.caret_span = caret_span;
    geometry.has_second = second != nullptr;
    geometry.second_id = second_id;
    geometry.previewed_alternative = previewed_alternative;
    geometry.flash = flash;
    geometry.caret_column = caret_column;
    geometry.fresh = true;

    const ShapeParts main_parts{state.main.source, state.main.placed};
    std::optional<ShapeParts> second_parts;
    if (state.second) second_parts = ShapeParts{state.second->source, state.second->placed};
    const float band = state.band_width;
    const float column_width = state.column_width;
    // One column measures its own width; a parent that stretches the element wider leaves the
    // column to centre itself in what it was given.
    const float margin = state.second_prepared || !state.stack_columns.empty()
                             ? state.column_margin
                             : std::max((bounds.size.width - column_width) / 2, 0.0f);
    geometry.main_shape_parts = main_parts;
    geometry.main_area = {{bounds.origin.x + margin, bounds.origin.y}, {column_width, bounds.size.height}};
    const ui::Point main_origin = geometry.main_area.origin;
    const ui::Bounds viewport = scroll.bounds();
    // A scroll area with no height yet cannot tell what is visible, so the element's own bounds
    // are used instead.
    geometry.visible = viewport.size.height > 0 ? viewport : bounds;
    // Converts the visible band to column coordinates, in which blocks are placed. A view starting
    // at 50 over an element whose origin is at -250 begins at 300.
    const float top = geometry.visible.top() - bounds.origin.y;
    const float bottom = top + geometry.visible.size.height;
    const auto main_blocks = blocks_of(main_parts.placed);
    const auto main_visible = visible_blocks(main_blocks, top, bottom);
    // Without a second column this is an empty span, and visible_blocks then gives an empty range,
    // so the code below needs no special case.
    const auto second_blocks = second_parts ? blocks_of(second_parts->placed) : std::span<const BlockLayout>{};
    const auto second_visible = visible_blocks(second_blocks, top, bottom);
    const ui::Point second_origin{bounds.origin.x + band + margin, bounds.origin.y};

    // Filled while spelling is handled but moved into the second column's geometry later, since
    // that object does not exist yet.
    std::vector<ui::Bounds> second_spelling;
    if (checker && spelling_cache && state.main_prepared) {
        const auto start = std::chrono::steady_clock::now();
        // The sync comes before the checks so that the stored results belong to the current
        // prepared text and checker generation when the visible blocks are looked up.
        state.spell_state.sync(state.main_prepared, state.second_prepared, checker->generation(), *spelling_cache);
        std::vector<size_t> indices;
        for (size_t i = main_visible.first; i < main_visible.second; ++i)
            indices.push_back(i);
        uint64_t sent = state.spell_state.main.check_visible(*state.main_prepared, indices,
                                                             *spelling_cache, *checker, false);
        if (state.second && state.second_prepared) {
            indices.clear();
            for (size_t i = second_visible.first; i < second_visible.second; ++i)
                indices.push_back(i);
            sent += state.spell_state.second.check_visible(*state.second_prepared, indices,
                                                           *spelling_cache, *checker, false);
        }
        // The reported time covers the sync and both columns, and is left out when nothing was
        // sent.
        if (sent > 0) report_timing("spell", sent, start);
        auto queue = spelling_cache->take_queue();
        // A follow-up is also scheduled with an empty queue if either column still needs checking;
        // otherwise the remaining blocks would wait for some unrelated redraw.
        if ((!queue.empty() || state.spell_state.main.needs_checking() ||
             state.spell_state.second.needs_checking()) &&
            callbacks.spelling_follow_up) {
            // A deferred call is copied, and the queue's receivers cannot be.
            auto held = std::make_shared<AnswerQueue>(std::move(queue));
            app.defer([follow = callbacks.spelling_follow_up, held](ui::App& deferred) {
                // Moves the queue out of the shared holder, so the deferred call can hand it over
                // just once.
                follow(std::move(*held), deferred);
            });
        }
        const auto excluded = [&](ColumnKind column) -> std::optional<ByteRange> {
            // Keeps the word being typed out of the rectangles. Paint applies the same rule to its
            // waves, so a change here needs its counterpart there or the two will disagree.
            if (typing_word && typing_word->column == column) return ByteRange{typing_word->start, typing_word->end};
            return std::nullopt;
        };
        range_rects(geometry.spelling_rects, main_blocks, state.spell_state.main.results(), main_visible.first,
                    main_visible.second, excluded(ColumnKind::Main), main_origin);
        range_rects(second_spelling, second_blocks, state.spell_state.second.results(), second_visible.first,
                    second_visible.second, excluded(ColumnKind::Second), second_origin);
    }

    if (second_parts) {
        SecondColumnGeometry g;
        g.take_rects = take_rects_of(second.get(), second_blocks, second_origin);
        g.spelling_rects = std::move(second_spelling);
        g.shape_parts = *second_parts;
        g.area = {second_origin, {column_width, bounds.size.height}};
        // The divider stands at the band's edge, ahead of the text by one margin. Its left edge is
        // also where column_at_point starts to assign points to this column.
        g.divider = {{bounds.origin.x + band, bounds.origin.y}, {1, bounds.size.height}};
        g.divider_fill = tint(palette.ink, palette.second_column_alpha);
        g.band_width = band;
        g.column_margin = margin;
        geometry.second = std::move(g);
    }

    if (stack) {
        StackGeometry g;
        g.anchor = stack->anchor;
        g.area = {{bounds.origin.x + band, bounds.origin.y}, {band, bounds.size.height}};
        g.divider = {{bounds.origin.x + band, bounds.origin.y}, {1, bounds.size.height}};
        g.divider_fill = tint(palette.ink, palette.second_column_alpha);
        g.current_fill = palette.accent;
        g.seam_fill = g.divider_fill;
        g.origin = {viewport.origin.x, viewport.origin.y + scroll.offset().y};
        // Panels and their layouts are paired by index, so an entry that lacks its partner is left
        // out.
        const size_t n = std::min(state.stack_panels.size(), stack->panels.size());
        for (size_t i = 0; i < n; ++i) {
            const auto& laid = state.stack_panels[i];
            const auto& panel = stack->panels[i];
            PanelGeometry p;
            p.take_id = panel.take_id;
            // The frame spans the whole band and the panel's full height, and is what hit testing
            // measures against. The text origin is inset by the margin and starts at the content's
            // top.
            p.frame = {{bounds.origin.x + band, bounds.origin.y + laid.top}, {band, laid.height}};
            p.label_row = {{bounds.origin.x + band + margin, p.frame.top() + (i == 0 ? 8.0f : 9.0f)}, {column_width, 24}};
            p.label = panel.label;
            p.shape_parts = {laid.source, laid.placed};
            p.text_origin = {bounds.origin.x + band + margin, bounds.origin.y + laid.content_top};
            if (panel.current) {
                // The bar starts at the text and is as tall as the placed blocks, so it leaves out
                // the label row. A current panel therefore needs its blocks placed.
                p.current_bar = ui::Bounds{{p.text_origin.x - 14, p.text_origin.y}, {2, laid.placed->height}};
            }
            if (i > 0) p.seam = ui::Bounds{{p.text_origin.x, laid.top}, {column_width, 1}};
            p.current = panel.current;
            g.panels.push_back(std::move(p));
        }
        geometry.stack = std::move(g);
    }

    // Compares the new stack with the one from the previous frame, so it has to run before the
    // frame is overwritten at the end. The redraw is deferred because this pass is still under
    // way.
    if (stack_signature(geometry.stack) != stack_signature(frame->stack) && callbacks.redraw) {
        app.defer([redraw = callbacks.redraw](ui::App& deferred) { redraw(deferred); });
    }

    geometry.take_rects = take_rects_of(shown.get(), main_blocks, main_origin);
    for (size_t i = 0; i < find_matches.size(); ++i) {
        const auto [s, e] = find_matches[i];
        // One group is added for each match, even one without rectangles, so that current_match
        // can index this list directly.
        geometry.find_groups.push_back(
            {moved_all(blocks::range_rects(main_blocks, s, e), main_origin),
             current_match == i ? palette.current_find_match : palette.find_match});
    }
    for (const auto& highlight : highlights) {
        geometry.highlight_groups.push_back(
            {moved_all(blocks::range_rects(main_blocks, highlight.range.first, highlight.range.second), main_origin),
             highlight.range, highlight.fill});
    }
    if (!main_blocks.empty() && shown) {
        const auto& spans = shown->regions;
        for (size_t i = 0; i + 1 < spans.size(); ++i) {
            // A seam is wanted just where two neighbouring regions meet exactly; a gap or an
            // overlap gives none.
            if (spans[i].end != spans[i + 1].start) continue;
            const uint64_t p = spans[i].end;
            const auto& block = main_blocks[blocks::block_at(main_blocks, p)];
            // The meeting point must lie strictly inside a block. In a block of 10 to 50, regions
            // meeting at 30 get a seam, but regions meeting at 50 do not.
            if (!(block.start < p && p < block.end)) continue;
            const ui::Point at = blocks::caret_point(main_blocks, p, true);
            geometry.take_seams.push_back(moved({{at.x - 0.5f, at.y}, {1, block.shape.line_height}}, main_origin));
        }
        for (const auto& span : spans) {
            // A region with no length has no text to show it, so it gets a 3 wide mark centred on
            // its position.
            if (span.start < span.end) continue;
            const ui::Point at = blocks::caret_point(main_blocks, span.start, true);
            geometry.empty_take_marks.push_back(
                moved({{at.x - 1.5f, at.y}, {3, holding_line_height(main_blocks, span.start)}}, main_origin));
        }
    }
    if (second) {
        // Both columns are searched for the same second_id, each in its own regions and with its
        // own origin.
        if (shown) margin_bar(geometry.margin_bars, main_blocks, shown->regions, second_id, main_origin);
        if (geometry.second) {
            margin_bar(geometry.second->margin_bars, second_blocks, second->regions, second_id, second_origin);
        }
        geometry.margin_bar_fill = tint(palette.ink, palette.margin_bar_alpha);
    }

    // The caret's column.
    std::span<const BlockLayout> caret_blocks = main_blocks;
    ui::Point caret_origin = main_origin;
    bool caret_in_panel = false;
    if (caret_column.kind == ColumnKind::Second && geometry.second) {
        caret_blocks = second_blocks;
        caret_origin = second_origin;
    } else if (caret_column.kind == ColumnKind::Stack && geometry.stack) {
        // If no panel has the caret's take, the main column is kept and caret_in_panel stays
        // false, which also decides where the other caret goes.
        for (const auto& panel : geometry.stack->panels) {
            if (panel.take_id != caret_column.take) continue;
            caret_blocks = blocks_of(panel.shape_parts.placed);
            caret_origin = panel.text_origin;
            caret_in_panel = true;
            break;
        }
    }
    if (selection) {
        // Selection offsets belong to the caret's column, so the blocks and origin chosen above
        // must be settled first.
        geometry.selection_rects =
            moved_all(blocks::range_rects(caret_blocks, selection->first, selection->second), caret_origin);
    }
    if (caret && !caret_blocks.empty()) {
        geometry.caret = caret_rect(caret_blocks, caret->offset, caret->at_line_start, caret_origin);
        geometry.caret_fill = caret_span ? palette.accent : palette.ink;
    }
    if (geometry.caret && other_caret) {
        // The other caret goes to the opposite side. With a stack, that is the current panel when
        // the caret is in the main column, and the main column when it is in a panel. With a
        // second column the two simply swap. If no side is found, this stays empty and no second
        // caret is made.
        std::optional<std::pair<std::span<const BlockLayout>, ui::Point>> column;
        if (geometry.stack) {
            if (!caret_in_panel) {
                for (const auto& panel : geometry.stack->panels) {
                    if (!panel.current) continue;
                    column.emplace(blocks_of(panel.shape_parts.placed), panel.text_origin);
                    break;
                }
            } else {
                column.emplace(main_blocks, main_origin);
            }
        } else if (geometry.second) {
            if (caret_column.kind == ColumnKind::Second) {
                column.emplace(main_blocks, main_origin);
            } else {
                column.emplace(second_blocks, second_origin);
            }
        }
        if (column && !column->first.empty()) {
            geometry.second_caret =
                caret_rect(column->first, other_caret->offset, other_caret->at_line_start, column->second);
            // The main caret's fill was set together with its rectangle, so it can be read here
            // without a test.
            geometry.second_caret_fill = tint(*geometry.caret_fill, palette.dim_alpha);
        }
    }
    if (!main_blocks.empty()) {
        for (const auto& peer : anchors) {
            // Peers are placed in the main column by byte offset, while their other offset is just
            // carried along.
            geometry.labelled_carets.push_back(
                {peer.name, peer.offset, caret_rect(main_blocks, peer.byte_offset, true, main_origin), peer.colour});
        }
    }

    // One-shot scroll requests; a specific one wins over the caret.
    RevealRequests& requests = *reveal;
    bool scrolled = false;
    const float lh = style.line_height;
    const float content = state.content_height;
    if (requests.node) {
        const core::Ulid node = *requests.node;
        requests.node.reset();
        // Cancels the caret request, which would otherwise scroll again and could move the
        // requested node back out of view.
        requests.caret = false;
        for (const auto& take : geometry.take_rects) {
            if (take.id != node) continue;
            // Scrolls to the first rectangle of the take. The request is already cleared, so a
            // take without rectangles is dropped and not retried.
            if (!take.rects.empty()) {
                scrolled |= scroll_into_view(take.rects[0].top(), take.rects[0].size.height, geometry, lh, content);
            }
            break;
        }
    }
    if (requests.offset) {
        const uint64_t index = *requests.offset;
        requests.offset.reset();
        if (!main_blocks.empty() && shown) {
            requests.caret = false;
            // The request counts characters, while blocks count bytes. An index of 500 in a text
            // of 320 characters is held at 320 and then converted.
            const uint64_t byte = shown->byte_of_char(std::min<uint64_t>(index, shown->utf8.chars));
            const ui::Point at = blocks::caret_point(main_blocks, byte, true);
            if (scroll_into_view(at.y + main_origin.y, holding_line_height(main_blocks, byte), geometry, lh, content)) {
                scrolled = true;
                // Restores the request after a scroll that moved, so the next prepaint measures
                // again with the new position. It ends once no further movement is needed or
                // possible.
                requests.offset = index;
            }
        }
    }
    if (requests.match) {
        requests.match = false;
        requests.caret = false;
        // The index is tested against the groups because a current match may be absent or beyond
        // the list, and its group may have no rectangles.
        if (current_match && *current_match < geometry.find_groups.size() &&
            !geometry.find_groups[*current_match].rects.empty()) {
            const auto& rect = geometry.find_groups[*current_match].rects[0];
            scrolled |= scroll_into_view(rect.top(), rect.size.height, geometry, lh, content);
        }
    }
    // Handled last, so that each request above has had its chance to cancel it.
    if (requests.caret) {
        requests.caret = false;
        if (geometry.caret) {
            scrolled |= scroll_into_view(geometry.caret->top(), geometry.caret->size.height, geometry, lh, content);
        }
    }
    // The geometry was built with the old scroll offset, so a move needs another frame to show up.
    if (scrolled && callbacks.redraw) {
        app.defer([redraw = callbacks.redraw](ui::App& deferred) { redraw(deferred); });
    }

    if (hover_label) {
        for (const auto& take : geometry.take_rects) {
            if (take.id != hover_label->first) continue;
            // The label appears at the mouse, but just when the hovered take has a place in the
            // main column.
            if (!take.rects.empty()) {
                window.defer_draw(ui::AnyElement(ui::Tooltip(hover_label->second).render(window, app)),
                                  window.mouse_position());
            }
            break;
        }
    }

    *frame = std::move(geometry);
    // The assignment above replaces the frame's contents, not the pointer, so mouse handlers that
    // hold the same frame see the new geometry.
    return hitbox;
}

}  // namespace penloft::canvas
