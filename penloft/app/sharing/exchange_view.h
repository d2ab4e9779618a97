// What the exchange needs of one window's document view. The window adapts its document view to
// this, registers it with the document's exchange when it is built, and reports the view's
// change and caret events to the exchange. Main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "penloft/core/history/history.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/session/session.h"

namespace penloft::app::sharing {

class ExchangeView {
public:
    virtual ~ExchangeView() = default;

    virtual core::Session& session() = 0;
    // The history of the view's window; none once the window has closed.
    virtual const core::History* window_history() const = 0;
    // Re-reads the session after an edit from elsewhere; the view then reports a change.
    virtual void refresh() = 0;
    // Shows a collaborator's caret, replacing the one shown for the same name.
    virtual void set_remote_cursor(const std::string& name, const core::NodeCursor& cursor) = 0;
    virtual void remove_remote_cursor(const std::string& name) = 0;
    // Keeps the document's file as it stands beside it, before the next save writes over what an
    // edit from the server removed: where it went, or why it could not be kept; none when the
    // document has no file.
    virtual std::optional<std::expected<std::filesystem::path, std::error_code>> keep_file() = 0;
};

}  // namespace penloft::app::sharing
