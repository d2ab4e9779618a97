// One comment of the comments pane as a card: a header (author, an "agent" badge for agents, a
// short time), the text, the replies, and while the comment is open its reply input; the open
// or hovered card shows Resolve or Reopen. Built afresh on every render from the pane's state.
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "penloft/core/model/document.h"
#include "penloft/core/session/anchored_comment.h"
#include "ui/element/div.h"
#include "ui/paint/color.h"

namespace ui {
class App;
class Window;
struct Theme;
}  // namespace ui

namespace penloft::app::comments_pane {
class CommentsPane;
}

namespace penloft::app::comments_pane::entry {

struct Colours {
    ui::Hsla name;
    ui::Hsla body;
    ui::Hsla muted;
    ui::Hsla badge;
};

// The colours of a card (of a resolved comment, or not) in the theme's appearance.
Colours colours(const ui::Theme& theme, bool resolved);

// The header row: name, badge for an agent, time against `now`.
ui::Div header(const core::Author& author, core::UtcTime at, core::UtcTime now,
               const Colours& colours);
// The text at 13 px, cut to what a card shows.
ui::Div body(std::string_view text, ui::Hsla colour);

// The card of `comment`, with its key (the start of its first range); none for a comment that
// covers no shown words.
std::optional<std::pair<uint64_t, ui::AnyElement>> render(const core::AnchoredComment& comment,
                                                          const CommentsPane& pane,
                                                          const ui::Entity<CommentsPane>& handle,
                                                          ui::Window& window, ui::App& app);

// The card's button: reopens a resolved comment, resolves an open one.
void toggle_resolution(const core::Ulid& comment, bool resolved,
                       const ui::Entity<CommentsPane>& pane, ui::App& app);

}  // namespace penloft::app::comments_pane::entry
