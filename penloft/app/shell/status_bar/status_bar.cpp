#include "penloft/app/shell/status_bar/status_bar.h"

#include <utility>

#include "ui/element/div.h"
#include "ui/element/text.h"

namespace penloft::app::shell::status_bar {

ui::AnyElement render(StatusBarContent content, const ui::Theme& theme) {
    // A message is read whole, never cut; a hint is cut where the left part ends.
    ui::AnyElement said =
        content.message
            ? ui::AnyElement(ui::div()
                                 .id("status-message")
                                 .text_color(content.message_is_good
                                                 ? theme.colors.foreground
                                                 : theme.colors.muted_foreground)
                                 .child(ui::text(std::move(*content.message))))
            : ui::AnyElement(ui::div()
                                 .id("status-hint")
                                 .min_w(ui::Pixels{0})
                                 .overflow_hidden()
                                 .whitespace_nowrap()
                                 .child(ui::text(content.hint.value_or(""))));
    auto row = ui::div()
                   .flex_row()
                   .flex_grow()
                   .items_center()
                   .gap(ui::Pixels{12})
                   .padding({.top = ui::Pixels{0},
                             .right = ui::Pixels{8},
                             .bottom = ui::Pixels{0},
                             .left = ui::Pixels{8}})
                   .child(ui::div()
                              .flex_row()
                              .items_center()
                              .flex_grow()
                              .min_w(ui::Pixels{0})
                              .child(std::move(said)));
    if (content.word_count) {
        // Adds in place: the chain answers the same div.
        std::move(row).child(ui::AnyElement(ui::div()
                                                .id("word-count")
                                                .flex_shrink(0)
                                                .child(ui::text(std::move(*content.word_count)))));
    }
    return ui::AnyElement(ui::div()
                              .id("status-bar")
                              .flex_col()
                              .flex_shrink(0)
                              .h(ui::Pixels{kHeight})
                              .text_size(ui::Pixels{12})
                              .text_color(theme.colors.muted_foreground)
                              .child(ui::div().h(ui::Pixels{1}).bg(theme.colors.border))
                              .child(std::move(row)));
}

}  // namespace penloft::app::shell::status_bar
