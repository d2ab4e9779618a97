/*
 * Lays out the band from a bundle of optional parts, which it takes by value and empties as it
 * goes. render hands the same content to a left and a right group, and each moves out its own
 * fields and adds a child only for those that are set. The right group keeps its width and the
 * left one takes what remains, so a narrow window cuts into the left side first. Muted text is set
 * once on the band, and parts that need another colour override it.
 */
#include "penloft/app/shell/status_bar/status_bar.h"

#include <utility>

#include "ui/element/div.h"
#include "ui/element/text.h"

namespace penloft::app::shell::status_bar {

namespace {

// Serves both as the space between parts and as the band's side padding, so a change here moves
// both.
constexpr ui::Pixels kGap{12};

// A zero basis with grow gives this group just the space the right one leaves. In a band 600 px
// wide with a right group of 100 px, the two paddings and the gap take 36 px and 464 px remain.
// Call it once for a given content, as the parts are moved out.
ui::Div left_group(StatusBarContent& content, const ui::Theme& theme) {
    auto group = ui::div().flex_row().items_center().flex_grow().flex_shrink(1).flex_basis(
        ui::Pixels{0});
    // Messages are never shortened, but what does not fit is clipped at the right group.
    std::move(group).min_w(ui::Pixels{0}).overflow_hidden().gap(kGap);
    // The results of these calls are dropped, so the code relies on them changing `group` in
    // place; std::move only makes it an rvalue for the call.
    if (content.settings_notice) std::move(group).child(std::move(*content.settings_notice));
    if (content.message) {
        // A message is read whole, never cut with an ellipsis.
        std::move(group).child(ui::AnyElement(
            ui::div()
                .flex_shrink(0)
                .text_color(content.message_is_good ? theme.colors.foreground
                                                    : theme.colors.muted_foreground)
                .child(ui::text(std::move(*content.message)))));
    } else if (content.hint) {
        // Reached only without a message: when both are set, the hint is not built at all. Unlike
        // a message, this box may shrink, down to nothing.
        std::move(group).child(ui::AnyElement(ui::div()
                                                  .id("status-hint")
                                                  .min_w(ui::Pixels{0})
                                                  .overflow_hidden()
                                                  .whitespace_nowrap()
                                                  .child(ui::text(std::move(*content.hint)))));
    }
    // Outside the choice above, so it follows either a message or a hint. It does not shrink, so a
    // hint beside it gives way first.
    if (content.share_status) {
        std::move(group).child(ui::AnyElement(ui::div()
                                                  .id("share-status")
                                                  .flex_shrink(0)
                                                  .whitespace_nowrap()
                                                  .text_color(theme.colors.muted_foreground)
                                                  .child(ui::text(std::move(*content.share_status)))));
    }
    return group;
}

ui::Div right_group(StatusBarContent& content) {
    auto group = ui::div().flex_row().items_center().flex_shrink(0).gap(kGap);
    if (content.update_notice) std::move(group).child(std::move(*content.update_notice));
    if (content.word_count) {
        std::move(group).child(ui::AnyElement(
            ui::div().id("word-count").child(ui::text(std::move(*content.word_count)))));
    }
    return group;
}

}  // namespace

ui::AnyElement render(StatusBarContent content, const ui::Theme& theme) {
    // The two calls move out different fields of `content`, so neither disturbs the other. The row
    // grows into the 27 px left below the 1 px rule.
    auto row = ui::div()
                   .flex_row()
                   .flex_grow()
                   .items_center()
                   .gap(kGap)
                   .padding({.top = ui::Pixels{0}, .right = kGap, .bottom = ui::Pixels{0}, .left = kGap})
                   .child(ui::AnyElement(left_group(content, theme)))
                   .child(ui::AnyElement(right_group(content)));
    // The top border is a rule of its own: the band stays 28 px with it.
    return ui::AnyElement(ui::div()
                              .id("status-bar")
                              .flex_col()
                              .flex_shrink(0)
                              .h(ui::Pixels{kHeight})
                              .bg(theme.colors.secondary_background)
                              .text_size(ui::Pixels{12})
                              .text_color(theme.colors.muted_foreground)
                              .child(ui::div().h(ui::Pixels{1}).bg(theme.colors.border))
                              .child(std::move(row)));
}

}  // namespace penloft::app::shell::status_bar
