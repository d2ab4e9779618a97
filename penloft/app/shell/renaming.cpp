// Renaming the document from the title bar. The rename itself (and its refusals) is the open
// document's; the window carries its saved view state along and hands the outcome to the other
// windows on the document once its own update has ended.
#include "penloft/app/shell/renaming.h"

#include <string>
#include <utility>
#include <vector>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/view_state/store.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The record stays under the old key too: another window may still be keyed by it.
void carry_view_state(std::string_view from, std::string to, ui::App& app) {
    view_state::Record record = view_state::get(from, app);
    if (record.empty()) return;
    view_state::save(std::move(to), std::move(record), app);
}

}  // namespace

void Shell::begin_rename(ui::Window& window, ui::Context<Shell>& cx) {
    if (name_field_) return;
    // A click on the name still waiting to rename would open the field again.
    pending_rename_ = {};
    open_menu_.reset();
    auto input = cx.app().new_entity<ui::InputState>([&](ui::Context<ui::InputState>& icx) {
        ui::InputState state;
        state.set_text(document_.title(), icx);
        state.select_all(icx);
        return state;
    });
    input.read(cx.app()).focus_handle().focus(window.focus());
    ui::Subscription entered = cx.subscribe_in<ui::InputEntered>(
        input, window.id(),
        [](Shell& shell, const ui::Entity<ui::InputState>&, const ui::InputEntered&,
           ui::Window& shown, ui::Context<Shell>& scx) {
            shell.commit_rename(shown, scx);
            shell.view_->read(scx.app()).focus_handle().focus(shown.focus());
        });
    name_field_ = NameField{std::move(input), std::move(entered)};
    cx.notify();
}

void Shell::cancel_rename(ui::Window& window, ui::Context<Shell>& cx) {
    if (!name_field_) return;
    name_field_.reset();
    focus_document_view(window, cx);
    cx.notify();
}

void Shell::commit_rename(ui::Window& window, ui::Context<Shell>& cx) {
    if (!name_field_) return;
    const std::string wanted = name_field_->input.read(cx.app()).text();
    name_field_.reset();
    // The file moves only once no write of it is in flight.
    settle_save(cx);
    end_other_writes(cx);
    const std::string key_before = document_.view_key();
    auto outcome = document_.rename(wanted);
    if (!outcome) {
        report_problem(outcome.error().message(), cx);
        return;
    }
    if (std::holds_alternative<shared::document::RenameOutcome::Unchanged>(outcome->value)) {
        cx.notify();
        return;
    }
    notice_.reset();
    notice_is_good_ = false;
    if (std::string key_after = document_.view_key(); key_after != key_before)
        carry_view_state(key_before, std::move(key_after), cx.app());
    // Listing the windows reads every Shell, which cannot happen inside this one's update.
    cx.app().defer([outcome = *outcome, self = cx.entity().id(),
                    hub = exchange_->id()](ui::App& app) {
        for (const DocumentWindow& other : DocumentWindows::open(app)) {
            if (other.shell.id() == self) continue;
            if (other.shell.read(app).exchange().id() != hub) continue;
            (void)app.update_window(other.window, [&](ui::Window& shown, ui::App& wcx) {
                other.shell.update(wcx, [&](Shell& shell, ui::Context<Shell>& scx) {
                    shell.follow_rename(outcome, shown, scx);
                });
            });
        }
    });
    refresh_after_change(window, cx.app());
    cx.notify();
}

void Shell::follow_rename(const shared::document::RenameOutcome& outcome, ui::Window& window,
                          ui::Context<Shell>& cx) {
    document_.apply_rename(outcome);
    refresh_after_change(window, cx.app());
    cx.notify();
}

}  // namespace penloft::app::shell
