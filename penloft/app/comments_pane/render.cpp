// The pane as drawn: the "Show Resolved" band while some comment is resolved, then the cards in
// the order of their words, each level with its words in the document, with the card of a
// comment being written among them.
#include <algorithm>
#include <utility>
#include <vector>

#include "penloft/app/comments_pane/comments_pane.h"
#include "penloft/app/comments_pane/entry.h"
#include "penloft/app/comments_pane/comments_band.h"
#include "penloft/canvas/palette.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/actions.h"
#include "ui/kit/input.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"

namespace penloft::app::comments_pane {

namespace {

// Reads `pane.new_comment()` without a check, so it may be called only while a comment is being
// written; `CommentsPane::render` makes sure of that. Padding, top border and the 0.05 tint match
// those of an open card, so the draft looks like one among its neighbours.
ui::AnyElement new_comment_card(const CommentsPane& pane, const ui::Theme& theme) {
    const canvas::Palette palette = canvas::Palette::make(theme.is_dark());
    return ui::AnyElement(
        ui::div()
            .flex_col()
            .w(ui::Fraction{1})
            .padding({ui::Pixels{8}, ui::Pixels{16}, ui::Pixels{10}, ui::Pixels{16}})
            .with_style([](ui::Style& style) { style.border_widths.top = ui::Pixels{1}; })
            .border_color(theme.colors.border.opacity(0.08f))
            .bg(theme.colors.foreground.opacity(0.05f))
            .child(ui::div()
                       .flex_row()
                       .items_center()
                       .h(ui::Pixels{20})
                       .gap(ui::Pixels{6})
                       .text_size(ui::Pixels{12})
                       .child(ui::div()
                                  .font_weight(600)
                                  .text_color(canvas::tint(palette.ink, palette.text_alpha))
                                  .child(ui::text(pane.author().name))))
            .child(ui::div()
                       .id(ui::ElementId("new-comment"))
                       .margin({ui::Pixels{8}, ui::Pixels{0}, ui::Pixels{0}, ui::Pixels{0}})
                       .child(ui::Input(pane.new_comment()->input).accessible_name("Comment"))));
}

// Keeps its own height, at least 38 px, because it neither grows nor shrinks; the cards below get
// the rest of the pane.
ui::AnyElement band(bool show_resolved, const ui::Entity<CommentsPane>& pane,
                    const ui::Theme& theme) {
    return ui::AnyElement(
        ui::div()
            .id(ui::ElementId("comments-band"))
            .flex_row()
            .items_center()
            .flex_grow(0)
            .flex_shrink(0)
            .w(ui::Fraction{1})
            .min_h(ui::Pixels{38})
            .gap(ui::Pixels{7})
            .padding(ui::padding_xy(7, 14))
            .with_style([](ui::Style& style) { style.border_widths.bottom = ui::Pixels{1}; })
            .border_color(theme.colors.border.opacity(0.08f))
            .text_size(ui::Pixels{11})
            .line_height(ui::Pixels{14})
            .child(ui::div()
                       .id(ui::ElementId("show-resolved"))
                       .child(ui::Switch(ui::ElementId("show-resolved-switch"))
                                  .label("Show Resolved")
                                  .checked(show_resolved)
                                  .on_click([pane](bool on, ui::Window&, ui::App& app) {
                                      pane.update(app, [&](CommentsPane& shown,
                                                           ui::Context<CommentsPane>& cx) {
                                          // Passes on the state the switch reports instead of
                                          // flipping the pane's own, so the two cannot drift
                                          // apart.
                                          shown.set_show_resolved(on, cx);
                                      });
                                  }))));
}

}  // namespace

ui::AnyElement CommentsPane::render(ui::Window& window, ui::Context<CommentsPane>& cx) {
    ui::App& app = cx.app();
    const ui::Theme& theme = ui::theme(app);
    // Handlers capture this handle instead of `this`, and reach the pane through `update` when
    // they run.
    const ui::Entity<CommentsPane> self = cx.entity();

    std::vector<BandEntry> cards;
    for (const core::AnchoredComment* comment : visible_comments()) {
        // A comment that covers no shown words yields no card and is skipped, so `cards` may be
        // shorter than the list of visible comments.
        if (auto card = entry::render(*comment, *this, self, window, app)) {
            cards.push_back(BandEntry{card->first, std::move(card->second)});
        }
    }
    if (new_comment_) {
        // Needs `cards` in ascending anchor order, which comes from the order of
        // `visible_comments()`. The upper bound puts the draft after cards with the same anchor:
        // for anchors 10, 25, 25, 40 and a draft at 25 it goes in at index 3, just before 40.
        const auto at =
            std::ranges::upper_bound(cards, new_comment_->anchor_start, {}, &BandEntry::anchor);
        cards.insert(at, BandEntry{new_comment_->anchor_start, new_comment_card(*this, theme)});
    }

    auto root = ui::div()
                    .id(ui::ElementId("comments-pane"))
                    .key_context(ui::KeyContext(kKeyContext))
                    .track_focus(focus_)
                    .on_action<ui::Cancel>([self](const ui::Cancel&, ui::DispatchContext& dcx,
                                                  ui::Window& w, ui::App& a) {
                        // `update` hands back what the callback returns, here whether there was a
                        // new comment to cancel.
                        const bool handled =
                            self.update(a, [&](CommentsPane& pane, ui::Context<CommentsPane>& pcx) {
                                return pane.cancel_new_comment(w, pcx);
                            });
                        // With nothing to cancel, the action travels on, so an outer handler can
                        // still respond to it.
                        if (!handled) dcx.propagate();
                    })
                    .flex_col()
                    .size_full()
                    .bg(theme.colors.background)
                    .text_color(theme.colors.foreground);
    // Depends on whether resolved comments exist, not on whether they are shown; otherwise
    // switching them off would remove the very switch that brings them back.
    if (any_resolved()) std::move(root).child(band(show_resolved_, self, theme));
    // A zero basis and zero minimum height let this area fill what the band leaves and become
    // smaller than its content; without them a long list of cards could stretch the pane.
    return ui::AnyElement(std::move(root).child(
        ui::div()
            .flex_grow(1)
            .flex_shrink(1)
            .flex_basis(ui::Pixels{0})
            .min_h(ui::Pixels{0})
            .child(comments_band(std::move(cards), view_).flex_col().size_full())));
}

}  // namespace penloft::app::comments_pane
