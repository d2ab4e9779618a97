// The work of the window's Share and Open Shared commands that needs no window: the window
// calls these, puts the identifier on the clipboard or reads it from there, and shows the
// message. Main thread only.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "penloft/app/sharing/exchange.h"
#include "ui/core/app.h"

namespace penloft::app::sharing {

inline constexpr std::string_view id_on_clipboard = "the id for this penloft is on the clipboard";
inline constexpr std::string_view no_id_on_clipboard = "the clipboard holds no penloft id to open";

// Shares the document of `exchange` under a fresh identifier: its link is attached with the
// version of the first open window, and a snapshot of the document waits to go up. The
// identifier, for the clipboard; the window then shows id_on_clipboard. The share works without
// a server: its edits wait while the socket keeps trying.
std::string share_document(const ui::Entity<Exchange>& exchange, ui::App& app);
// The same under a given identifier (the start-up's and the scripted run's shares).
void share_under_id(std::string id, const ui::Entity<Exchange>& exchange, ui::App& app);

// The identifier in the clipboard's text, or the message to show (no_id_on_clipboard).
std::expected<std::string, std::string_view> shared_id_from_clipboard(std::string_view text);

// Joins the share `id` from a new window on a new, empty document with its own exchange: the
// window takes no typing until the document has arrived.
void join_share(std::string id, const ui::Entity<Exchange>& exchange, ui::App& app);

}  // namespace penloft::app::sharing
