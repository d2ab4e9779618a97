/*
 * Builds one comment's card from the inside out. `render` fixes the colours and a single `now`,
 * makes the header, adds the resolution button to it, then stacks body, replies and reply input
 * and attaches the handlers last. The open, hovered and reply state is read from the pane, and the
 * handlers change it only through the pane's entity handle. Replies pass through the same `header`
 * and `body` as the comment, so both are cut and coloured alike.
 */
#include "penloft/app/comments_pane/entry.h"

#include <string>

#include "penloft/app/comments_pane/comments_pane.h"
#include "penloft/app/comments_pane/texts.h"
#include "penloft/canvas/palette.h"
#include "penloft/core/model/clock.h"
#include "penloft/shared/history_map/labels.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/input.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::comments_pane::entry {

namespace {

// Padding 8 px top, 16 right, 10 bottom, 16 left.
ui::Edges<ui::DefiniteLength> card_padding() {
    return {ui::Pixels{8}, ui::Pixels{16}, ui::Pixels{10}, ui::Pixels{16}};
}

// Takes the card's colours and `now` rather than working out its own, so the replies of a resolved
// comment fade with it and their times are measured from the same instant. The 8 px top margin is
// what separates a reply from the block above.
ui::Div reply_block(const core::Reply& reply, core::UtcTime now, const Colours& colours) {
    return ui::div()
        .flex_col()
        .margin({ui::Pixels{8}, ui::Pixels{0}, ui::Pixels{0}, ui::Pixels{0}})
        .child(header(reply.author, reply.at, now, colours))
        .child(body(reply.body, colours.body));
}

ui::AnyElement resolution_button(const core::AnchoredComment& comment,
                                 const ui::Entity<CommentsPane>& pane, const ui::Theme& theme,
                                 ui::Window& window, ui::App& app) {
    const bool resolved = comment.comment.resolved.has_value();
    const std::string id = comment.id.to_string();
    // The id depends on the state, so Reopen and Resolve are two distinct elements for the same
    // comment: an open comment X gets `comment-resolve-X` around `comment-resolve-X-button`.
    const std::string holder = (resolved ? "comment-reopen-" : "comment-resolve-") + id;
    const std::string label = resolved ? "Reopen" : "Resolve";
    const ui::Hsla icon_colour = theme.colors.foreground.opacity(theme.is_dark() ? 0.3f : 0.4f);
    auto button = ui::Button(ui::ElementId(holder + "-button"))
                      .variant(ui::ButtonVariant::ghost)
                      .tooltip(ui::tooltip(label))
                      .accessible_name(label)
                      .on_click([pane, comment = comment.id, resolved](ui::Window&, ui::App& a) {
                          // `resolved` was captured when the button was drawn, so a click does
                          // what its label said, even if the comment has changed since.
                          toggle_resolution(comment, resolved, pane, a);
                      })
                      .render(window, app)
                      .w(ui::Pixels{20})
                      .h(ui::Pixels{20})
                      .p(ui::Pixels{0})
                      .child(ui::icon(resolved ? "icons/undo-2.svg" : "icons/check.svg")
                                 .color(icon_colour)
                                 .size(ui::Pixels{16}));
    // The automatic left margin takes up the free space of the header row and pushes the button to
    // its right end. Neither growing nor shrinking keeps it at 20 px, the height of the row, so
    // the card does not get taller when the button appears.
    return ui::AnyElement(ui::div()
                              .id(ui::ElementId(holder))
                              .flex_grow(0)
                              .flex_shrink(0)
                              .margin({ui::Pixels{0}, ui::Pixels{0}, ui::Pixels{0}, ui::Auto{}})
                              .child(std::move(button)));
}

}  // namespace

// Resolving changes only the name and the body, which both drop to the faded ink; time and badge
// keep their colours. The muted opacity depends on the theme: 0.4 when dark, 0.55 when light.
Colours colours(const ui::Theme& theme, bool resolved) {
    const bool dark = theme.is_dark();
    const canvas::Palette palette = canvas::Palette::make(dark);
    const ui::Hsla strong = canvas::tint(palette.ink, palette.text_alpha);
    const ui::Hsla faint = canvas::tint(palette.ink, palette.faded_alpha);
    return {.name = resolved ? faint : strong,
            .body = resolved ? faint : theme.colors.foreground,
            .muted = theme.colors.foreground.opacity(dark ? 0.4f : 0.55f),
            .badge = theme.colors.foreground.opacity(0.07f)};
}

// The row has a fixed height of 20 px and does not wrap, so the name has to be cut before it is
// laid out. `now` comes from the caller so that one card does not mix two clock readings.
ui::Div header(const core::Author& author, core::UtcTime at, core::UtcTime now,
               const Colours& colours) {
    auto row = ui::div()
                   .flex_row()
                   .items_center()
                   .h(ui::Pixels{20})
                   .gap(ui::Pixels{6})
                   .text_size(ui::Pixels{12})
                   .whitespace_nowrap()
                   .child(ui::div()
                              .font_weight(600)
                              .text_color(colours.name)
                              .child(ui::text(cut_text(author.name, kNameChars))));
    if (author.kind == core::AuthorKind::Agent) {
        // `std::move` here only selects the builder's rvalue call; the badge is added to `row` in
        // place, and `row` stays in use below.
        std::move(row).child(
            ui::div()
                .padding({ui::Pixels{0}, ui::Pixels{5}, ui::Pixels{0}, ui::Pixels{5}})
                .rounded(ui::Pixels{4})
                .bg(colours.badge)
                .text_size(ui::Pixels{10})
                .text_color(colours.muted)
                .child(ui::text("agent")));
    }
    return std::move(row).child(ui::div()
                                    .text_color(colours.muted)
                                    .child(ui::text(shared::history_map::time_label(at, now))));
}

ui::Div body(std::string_view text, ui::Hsla colour) {
    return ui::div()
        .text_size(ui::Pixels{13})
        .line_height(ui::Pixels{18})
        .text_color(colour)
        .child(ui::text(cut_text(text, kBodyChars)));
}

std::optional<std::pair<uint64_t, ui::AnyElement>> render(const core::AnchoredComment& comment,
                                                          const CommentsPane& pane,
                                                          const ui::Entity<CommentsPane>& handle,
                                                          ui::Window& window, ui::App& app) {
    // Must come before `front()`, which is undefined on an empty vector. The pane leaves out a
    // comment for which this returns nothing.
    if (comment.visible.empty()) return std::nullopt;
    // The pane uses this key as the card's anchor, both to level it with its words and to find the
    // place of a new comment's card.
    const uint64_t key = comment.visible.front().start;
    const ui::Theme& theme = ui::theme(app);
    const bool resolved = comment.comment.resolved.has_value();
    const bool open = pane.opened() == comment.id;
    const bool hovered = pane.hovered() == comment.id;
    const Colours look = colours(theme, resolved);
    const core::UtcTime now = core::clock::now();

    ui::Div top = header(comment.comment.author, comment.comment.at, now, look);
    // The button has to join the header now, since `top` is moved into the card below.
    if (open || hovered)
        std::move(top).child(resolution_button(comment, handle, theme, window, app));

    auto card = ui::div()
                    .id(ui::ElementId("comment-" + comment.id.to_string()))
                    .flex_col()
                    .w(ui::Fraction{1})
                    .padding(card_padding())
                    .with_style([](ui::Style& style) { style.border_widths.top = ui::Pixels{1}; })
                    .border_color(theme.colors.border.opacity(0.08f))
                    .child(std::move(top))
                    .child(body(comment.comment.body, look.body));
    // A card can be open and hovered at once; open is tested first, so the stronger 0.05 tint wins
    // over 0.03.
    if (open) {
        std::move(card).bg(theme.colors.foreground.opacity(0.05f));
    } else if (hovered) {
        std::move(card).bg(theme.colors.foreground.opacity(0.03f));
    }
    for (const core::Reply& reply : comment.comment.replies) {
        std::move(card).child(reply_block(reply, now, look));
    }
    // The pane holds one reply input, tagged with its comment; comparing the ids keeps an input
    // begun for another comment out of this card.
    if (open && pane.reply_input() && pane.reply_input()->comment == comment.id) {
        std::move(card).child(
            ui::div()
                .id(ui::ElementId("comment-reply-" + comment.id.to_string()))
                .margin({ui::Pixels{10}, ui::Pixels{0}, ui::Pixels{0}, ui::Pixels{0}})
                .child(ui::Input(pane.reply_input()->input).accessible_name("Reply")));
    }
    // The handlers run after this call has returned, so they hold the id and the entity handle by
    // value, never the `comment` or `pane` references.
    const core::Ulid id = comment.id;
    std::move(card)
        .on_hover([handle, id](bool over, ui::Window&, ui::App& a) {
            handle.update(a, [&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
                shown.set_hovered(id, over, cx);
            });
        })
        .on_click([handle, id](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
            handle.update(a, [&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
                shown.select_comment(id, w, cx);
            });
        });
    return std::pair{key, ui::AnyElement(std::move(card))};
}

// `resolved` is the state the caller saw, not one looked up here; it decides between reopening and
// resolving.
void toggle_resolution(const core::Ulid& comment, bool resolved,
                       const ui::Entity<CommentsPane>& pane, ui::App& app) {
    pane.update(app, [&](CommentsPane& shown, ui::Context<CommentsPane>& cx) {
        if (resolved) {
            shown.reopen(comment, cx);
        } else {
            shown.resolve(comment, cx);
        }
    });
}

}  // namespace penloft::app::comments_pane::entry
