/*
 * Lets a document's exchange act on one window by forwarding each call to the document view or to
 * the Shell. The view is held strongly and can always be reached; the Shell is held weakly, so
 * calls that need it must first upgrade the handle and have an answer for when it is gone.
 */
#include "penloft/app/shell/window_exchange.h"

#include "penloft/app/shell/shell.h"
#include "penloft/core/storage/keep_damaged.h"

namespace penloft::app::shell {

using canvas::document::DocumentView;

core::Session& WindowExchangeView::session() {
    // The session lives inside the view's entity, which stays put while the Shell holds it.
    return *view_.update(app_, [](DocumentView& view, ui::Context<DocumentView>&) {
        // Passes out the address, so the caller works on the view's own session and not on a copy.
        return &view.session();
    });
}

// The pointer leads into the Shell, which this call does not keep alive afterwards, so fetch it
// anew for each use.
const core::History* WindowExchangeView::window_history() const {
    const auto shell = shell_.upgrade();
    if (!shell) return nullptr;
    const Shell& window = shell->read(app_);
    return window.is_closing() ? nullptr : &window.history();
}

void WindowExchangeView::refresh() {
    view_.update(app_, [](DocumentView& view, ui::Context<DocumentView>& cx) { view.refresh(cx); });
}

void WindowExchangeView::set_remote_cursor(const std::string& name,
                                           const core::NodeCursor& cursor) {
    view_.update(app_, [&](DocumentView& view, ui::Context<DocumentView>& cx) {
        view.set_remote_caret(shared::SharedText(name), cursor, cx);
    });
}

void WindowExchangeView::remove_remote_cursor(const std::string& name) {
    view_.update(app_, [&](DocumentView& view, ui::Context<DocumentView>& cx) {
        view.remove_remote_caret(shared::SharedText(name), cx);
    });
}

// The outer optional says whether there was a Shell to ask; the inner result is the kept file's
// path or the error from keeping it.
std::optional<std::expected<std::filesystem::path, std::error_code>> WindowExchangeView::keep_file() {
    const auto shell = shell_.upgrade();
    if (!shell) return std::nullopt;
    return shell->read(app_).document().keep_file(core::storage::before_shared_edit_reason);
}

}  // namespace penloft::app::shell
