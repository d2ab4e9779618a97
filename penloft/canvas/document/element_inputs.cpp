// Every frame's inputs of the document element, derived from the view: the view keeps character
// offsets of the texts it shows and the element works in their UTF-8 bytes, so every offset is
// mapped through the text it belongs to on the way.
#include <algorithm>
#include <set>

#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/peer_caret.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

namespace {

// A caret's place in the projection, as a document offset; none when no piece holds it.
std::optional<uint64_t> offset_in(const core::Projection& projection, const core::TextPosition& caret) {
    // The lookup comes first so that projected_offset is asked only about a caret that some text
    // entry holds.
    if (projection.text_entry_at(caret) == nullptr) return std::nullopt;
    return core::projected_offset(projection, caret);
}

// The part of a comment's anchor that one text entry shows, in document characters. An anchor
// shown by several entries gives several of these.
struct CommentRange {
    uint64_t start = 0;
    uint64_t end = 0;
    core::Ulid comment;
};

// Clips the anchors to the shown entries, cuts the text at each range's start and end, picks one
// fill per slice from the comments covering it, and joins touching slices of equal fill. Comments
// on 0-10 and 5-15 cut at 0, 5, 10 and 15, so the middle slice gets the overlap fill and the outer
// two the single one.
std::vector<Highlight> comment_highlights(const core::Document& document,
                                          const core::Projection& projection,
                                          const std::optional<core::Ulid>& active,
                                          const Palette& palette, const ShownText& main) {
    std::vector<CommentRange> ranges;
    for (const auto& entry : projection.texts) {
        const auto anchors = document.anchors.find(entry.node);
        if (anchors == document.anchors.end()) continue;
        for (const auto& anchor : anchors->second) {
            const auto comment = document.comments.find(anchor.comment);
            const bool resolved = comment != document.comments.end() && comment->second.resolved;
            // A resolved comment is highlighted only while it is the active one. An anchor whose
            // comment is not in the document counts as unresolved.
            if (resolved && anchor.comment != active) continue;
            // Anchors count characters in their node, and an entry may show just part of that
            // node. Anchor 3-12 in an entry with local 5-20 and global start 105 is clipped to
            // 5-12, then shifted by 100 to 105-112.
            const uint64_t start = std::max(anchor.start, entry.local.start);
            const uint64_t end = std::min(anchor.end, entry.local.end);
            if (start >= end) continue;
            // The shift may wrap when the global start is the smaller one; adding it back wraps
            // again and still gives the right offset.
            const uint64_t shift = entry.global.start - entry.local.start;
            ranges.push_back({start + shift, end + shift, anchor.comment});
        }
    }
    std::vector<uint64_t> bounds;
    for (const auto& range : ranges) {
        bounds.push_back(range.start);
        bounds.push_back(range.end);
    }
    std::ranges::sort(bounds);
    // Without repeated bounds, each neighbouring pair encloses at least one character.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<std::pair<CharRange, ui::Hsla>> runs;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const uint64_t a = bounds[i];
        const uint64_t b = bounds[i + 1];
        // A set, so two anchors of the same comment over one slice count as one comment and not as
        // an overlap.
        std::set<core::Ulid> covering;
        for (const auto& range : ranges) {
            // Each range's own ends are among the bounds, so a range covers a slice wholly or not
            // at all.
            if (range.start <= a && range.end >= b) covering.insert(range.comment);
        }
        if (covering.empty()) continue;
        // The active comment decides the fill even where others overlap it; otherwise one comment
        // gets the plain alpha and several get the overlap alpha.
        float factor = palette.comment_overlap_alpha;
        if (active && covering.contains(*active)) {
            factor = palette.comment_active_alpha;
        } else if (covering.size() == 1) {
            factor = palette.comment_alpha;
        }
        const ui::Hsla fill = tint(palette.ink, factor);
        // Slices that no comment covers were skipped above, so equal fills on both sides of a gap
        // must also touch before they are joined.
        if (!runs.empty() && runs.back().first.end == a && runs.back().second == fill) {
            runs.back().first.end = b;
        } else {
            runs.push_back({{a, b}, fill});
        }
    }
    std::vector<Highlight> highlights;
    for (const auto& [range, fill] : runs) {
        highlights.push_back({{main.byte_of_char(range.start), main.byte_of_char(range.end)}, fill});
    }
    return highlights;
}

// Finds where each shown anchor begins, as sorted bytes of the main text. Unlike the highlights,
// this takes in resolved comments too, and anchors beginning at the same place give one offset.
std::vector<uint64_t> comment_offsets(const core::Document& document, const core::Projection& projection,
                                      const ShownText& main) {
    std::vector<uint64_t> offsets;
    for (const auto& entry : projection.texts) {
        const auto anchors = document.anchors.find(entry.node);
        if (anchors == document.anchors.end()) continue;
        for (const auto& anchor : anchors->second) {
            // An empty anchor passes when it lies strictly inside the entry: 7-7 in 5-20 gives an
            // offset, while 5-5 does not.
            if (anchor.start >= entry.local.end || entry.local.start >= anchor.end) continue;
            offsets.push_back(std::max(anchor.start, entry.local.start) - entry.local.start + entry.global.start);
        }
    }
    std::ranges::sort(offsets);
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (auto& offset : offsets) offset = main.byte_of_char(offset);
    return offsets;
}

}  // namespace

// Gathers the frame's inputs in one pass without changing the view's own fields here. While the
// popup previews a take, the carets, selection, marked range, hover label, find matches and
// comment marks are all held back, since their offsets belong to the text without the preview.
DocumentElement DocumentView::element_inputs(ui::Window& window, ui::Context<DocumentView>& cx) {
    DocumentElement element;
    const SharedShown& main = main_text();
    const bool previewing = popup_ && popup_->preview;
    // Caret, selection and marked range are offsets of the caret column, so they go through
    // caret_text. Offsets of the main column go through main; the two texts differ when the caret
    // is in another column.
    const ColumnView caret_view = column_view();
    const ShownText& caret_text = *caret_view.text;
    const auto caret = session_.caret();
    const auto projection = session_.projection();

    if (previewing) element.previewed_alternative = popup_->alternative;
    element.flash = flash_alpha(cx.app());
    if (auto span = span_at_caret(); span && span->second == 1) element.caret_span = span->first.alt;
    element.caret_column = column_;
    if (typing_word_) {
        element.typing_word = TypingWord{typing_word_->column.kind, typing_word_->start, typing_word_->end};
    }
    if (!previewing && find_.status == FindStatus::Current) element.current_match = find_.current;
    if (stack_) {
        canvas::TakeStack stack;
        stack.alternative = stack_->alternative;
        for (const auto& entry : projection->alts) {
            // The first entry of the alternative gives the anchor. If the projection has none, the
            // anchor keeps its initial value.
            if (entry.alt != stack_->alternative) continue;
            stack.anchor = ByteRange{main->byte_of_char(entry.global.start), main->byte_of_char(entry.global.end)};
            break;
        }
        for (const auto& panel : stack_->panels) {
            stack.panels.push_back({panel.take, panel.label, panel.text, panel.in_use});
        }
        element.stack = std::move(stack);
    }
    element.style = style_;
    element.focus = focus_handle_;
    if (caret && !previewing) {
        element.caret = CaretPlace{caret_text.byte_of_char(caret_offset()), affinity_};
    }
    if (caret && !previewing) {
        // The same caret position as seen in the other column that shows it. With the stack open
        // and the caret outside it, that is the panel in use; from a stack panel or the second
        // column it is the main text; from the main text it is the second column. The text is kept
        // beside the offset because each column needs its own byte mapping.
        std::optional<std::pair<uint64_t, const ShownText*>> mirror;
        if (stack_ && column_.kind != ColumnKind::Stack) {
            const auto chosen = std::ranges::find_if(stack_->panels, [](const auto& p) { return p.in_use; });
            if (chosen != stack_->panels.end()) {
                // Both ends are included, so a caret standing right after the panel's last
                // character is mirrored as well.
                if (auto at = offset_in(*chosen->projection, *caret); at && *at >= chosen->start && *at <= chosen->end) {
                    mirror = std::pair{*at, chosen->text.get()};
                }
            }
        } else if (stack_ || (second_ && column_.kind == ColumnKind::Second)) {
            if (auto at = offset_in(*projection, *caret)) mirror = std::pair{*at, main.get()};
        } else if (second_) {
            if (auto at = offset_in(*second_->projection, *caret)) mirror = std::pair{*at, second_->shown.get()};
        }
        if (mirror) element.other_caret = CaretPlace{mirror->second->byte_of_char(mirror->first), affinity_};
    }
    if (hover_label_ && !previewing) {
        if (auto label = span_label(*hover_label_)) element.hover_label = std::pair{*hover_label_, label->str()};
    }
    if (second_) {
        element.second = second_->shown;
        element.second_id = second_->alt;
    }
    // With spelling off the element gets no checker, though the cache is still handed over.
    if (spelling_) element.checker = checker_;
    element.spelling_cache = spell_cache_;
    if (marked_range_ && !previewing) {
        element.marked_range =
            ByteRange{caret_text.byte_of_char(marked_range_->start), caret_text.byte_of_char(marked_range_->end)};
    }
    // A selection whose ends meet is just a caret and is not passed on. The head may lie before
    // the anchor, so the ends are put in order: anchor 12 and head 4 give 4-12.
    if (const auto& selection = session_.selection();
        selection && selection->anchor != selection->head && !previewing) {
        const uint64_t low = std::min(selection->anchor, selection->head);
        const uint64_t high = std::max(selection->anchor, selection->head);
        element.selection = ByteRange{caret_text.byte_of_char(low), caret_text.byte_of_char(high)};
    }
    if (!previewing) {
        for (auto& [name, offset] : remote_caret_offsets()) {
            const auto colour = peer_colour(name.view(), style_.palette);
            element.anchors.push_back({name, offset, main->byte_of_char(offset), colour});
        }
        if (find_.status != FindStatus::Closed) {
            for (const auto& match : find_.matches) {
                element.find_matches.push_back({shown()->byte_of_char(match.start), shown()->byte_of_char(match.end)});
            }
        }
        // Both comment passes walk every text entry, so a document without anchors skips them on
        // each frame.
        if (!session_.document().anchors.empty()) {
            element.highlights = comment_highlights(session_.document(), *projection, comment_at_caret(),
                                                    style_.palette, *main);
            element.comment_offsets = comment_offsets(session_.document(), *projection, *main);
        }
    }
    element.shown = main;
    element.scroll = scroll_;
    element.frame = geometry_;
    element.layout = layout_;
    element.shape_cache = shape_cache_;
    element.last_width = last_width_;
    element.reveal = reveal_;
    element.bottom_inset = bottom_inset_;
    element.end_inset = end_inset_;
    element.pointer_mode = drag_selecting_ ? 1 : 0;
    // The blink phase counts only while the view has focus; without it the style is 2 in either
    // phase.
    element.caret_style = focus_handle_.is_focused(window.focus()) ? (blink_phase_ ? 1 : 0) : 2;
    element.input_handler = input_handler_;
    return element;
}

}  // namespace penloft::canvas::document
