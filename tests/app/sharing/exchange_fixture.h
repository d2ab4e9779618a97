// Windows on one document for the exchange's tests: views over sessions of their own, whose
// change reports are delivered the way the window delivers its view's events, after the update
// that caused them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "penloft/app/sharing/exchange.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "vorn/doc/export.h"

namespace penloft::app::sharing::testing {

class TestView final : public ExchangeView {
public:
    explicit TestView(core::Session session, core::History history = core::History::create())
        : session_(std::move(session)), history_(std::move(history)) {}

    core::Session& session() override { return session_; }
    const core::History* window_history() const override { return window_open ? &history_ : nullptr; }
    void refresh() override {
        ++refreshes;
        changed = true;
    }
    void set_remote_cursor(const std::string& name, const core::NodeCursor& cursor) override {
        cursors.insert_or_assign(name, cursor);
    }
    void remove_remote_cursor(const std::string& name) override { cursors.erase(name); }
    std::optional<std::expected<std::filesystem::path, std::error_code>> keep_file() override {
        ++files_kept;
        return kept_file;
    }

    std::string text() const {
        const auto& document = session_.document();
        return core::text_of_nodes(document.root, document.configuration).value_or("?");
    }
    // Types `text` at projected position `at`.
    void type(uint64_t at, std::string_view typed) {
        auto done = session_.insert_text(at, at, typed);
        if (!done) throw std::runtime_error(done.error().message());
        changed = true;
    }
    uint64_t length() const { return session_.projection()->len; }
    const core::History& history() const { return history_; }

    bool window_open = true;
    bool changed = false;
    int refreshes = 0;
    // What keep_file answers, and how often it was asked.
    std::optional<std::expected<std::filesystem::path, std::error_code>> kept_file;
    int files_kept = 0;
    std::map<std::string, core::NodeCursor> cursors;

private:
    core::Session session_;
    core::History history_;
};

// A further window on the document of `first`, at the same place in its history.
inline std::shared_ptr<TestView> same_document(TestView& first) {
    auto snapshot = vorn::export_(first.session().peer().doc(), vorn::ExportMode::snapshot());
    auto session = core::Session::open(*snapshot, std::nullopt, std::nullopt, std::nullopt);
    if (!session) throw std::runtime_error("the second window did not open");
    return std::make_shared<TestView>(std::move(*session), first.history());
}

// Reports every view's change to the exchange until none is left unreported, as the window's
// event delivery would.
inline void deliver_changes(ui::App& app, const ui::Entity<Exchange>& exchange,
                            const std::vector<std::shared_ptr<TestView>>& views) {
    bool any = true;
    while (any) {
        any = false;
        for (const auto& view : views) {
            if (!std::exchange(view->changed, false) || !view->window_open) continue;
            any = true;
            exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.on_view_changed(view, cx); });
        }
    }
}

}  // namespace penloft::app::sharing::testing
