// A document window's part in its document's exchange: the window's document view as the
// exchange sees it. The Shell owns it and the exchange holds it weakly, so it leaves the exchange
// with its window; a window that is closing counts as gone. Main thread only.
#pragma once

#include "penloft/app/sharing/exchange_view.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"

namespace penloft::app::shell {

class Shell;

class WindowExchangeView final : public sharing::ExchangeView {
public:
    WindowExchangeView(ui::App& app, ui::Entity<canvas::document::DocumentView> view,
                       ui::WeakEntity<Shell> shell)
        : app_(app), view_(std::move(view)), shell_(std::move(shell)) {}

    // Never called while the view itself is being updated.
    core::Session& session() override;
    // None once the window's Shell is gone or closing.
    const core::History* window_history() const override;
    void refresh() override;
    void set_remote_cursor(const std::string& name, const core::NodeCursor& cursor) override;
    void remove_remote_cursor(const std::string& name) override;
    // None as well once the window's Shell is gone.
    std::optional<std::expected<std::filesystem::path, std::error_code>> keep_file() override;

private:
    ui::App& app_;
    ui::Entity<canvas::document::DocumentView> view_;
    ui::WeakEntity<Shell> shell_;
};

}  // namespace penloft::app::shell
