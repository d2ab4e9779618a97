// Share and Open Shared: the window's side of sharing. The link and the exchange do the sharing;
// the window hands out or reads the identifier on the clipboard and shows what happened.
#include <string>
#include <utility>

#include "penloft/app/sharing/share_commands.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/telemetry/events.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The values are positions in replace_prompt()'s button list, which is what the prompt answers
// with. Reordering the buttons means changing these too.
enum Answer : size_t { kReplace = 0, kCancel = 1 };

ui::Prompt replace_prompt(const std::string& title) {
    ui::Prompt prompt;
    prompt.level = ui::PromptLevel::warning;
    prompt.message = "Open the shared penloft in place of “" + title + "”?";
    prompt.detail = "Its unsaved changes will be lost. You can’t undo this action.";
    prompt.buttons = {{"Open Shared", ui::PromptButtonRole::normal},
                      {"Cancel", ui::PromptButtonRole::cancel}};
    return prompt;
}

}  // namespace

void Shell::share(ui::Context<Shell>& cx) {
    const std::string id = sharing::share_document(*exchange_, cx.app());
    if (ui::Platform* platform = cx.app().platform())
        platform->write_clipboard(ui::ClipboardItem{.text = id, .formats = {}});
    notice_ = std::string(sharing::id_on_clipboard);
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::DocumentShared);
    cx.notify();
}

// Shares under an identifier the caller chose. The sharing comes first because the clipboard item
// then takes the string by move. Unlike share(), this counts no event.
void Shell::share_id(std::string id, ui::Context<Shell>& cx) {
    sharing::share_under_id(id, *exchange_, cx.app());
    if (ui::Platform* platform = cx.app().platform())
        platform->write_clipboard(ui::ClipboardItem{.text = std::move(id), .formats = {}});
    notice_ = std::string(sharing::id_on_clipboard);
    cx.notify();
}

// Replaces this window's document with the shared one named on the clipboard. The identifier is
// read first, so a clipboard without one ends in a notice before the document is saved or
// replaced.
void Shell::open_shared(ui::Window& window, ui::Context<Shell>& cx) {
    std::optional<ui::ClipboardItem> item;
    if (const ui::Platform* platform = cx.app().platform()) item = platform->read_clipboard({});
    // No platform, no clipboard item and an item without text all arrive here as empty text.
    auto id = sharing::shared_id_from_clipboard(item && item->text ? *item->text : "");
    if (!id) {
        report_problem(std::string(id.error()), cx);
        return;
    }
    // A document with a file is saved as it changes; only what could not be kept is asked about.
    if (window_edited_ && document_.path() && !save_error_) {
        (void)sync_history(cx);
        // A successful write clears window_edited_, so the test below passes without a question.
        // If an earlier write failed, save_error_ is set, no new write is tried, and the writer is
        // asked.
        resave(cx);
    }
    // Joins without asking when there are no unsaved changes, when the window is scripted, or when
    // another window still holds the document and its changes.
    if (!window_edited_ || scripted_ || another_window_holds_document(cx.app())) {
        join_shared(std::move(*id), window, cx);
        telemetry::count_event(cx.app(), telemetry::TelemetryEvent::DocumentOpenedShared);
        return;
    }
    ui::Prompt prompt = replace_prompt(document_.title());
    prompt.parent = window.id();
    // The answer arrives later, so the callback keeps a weak handle, the window's id and an async
    // app instead of references, and looks up the window again before acting.
    window.platform_window().prompt(
        prompt, [self = cx.weak_entity(), app = cx.app().to_async(), window_id = window.id(),
                 id = std::move(*id)](size_t answer) mutable {
            // Anything but the first button leaves the document as it is.
            if (answer != kReplace || !app.is_alive()) return;
            (void)app.update_window(window_id, [&](ui::Window& found, ui::App& acx) {
                return self.update(acx, [&](Shell& asked, ui::Context<Shell>& scx) {
                    asked.join_shared(std::move(id), found, scx);
                    telemetry::count_event(scx.app(),
                                           telemetry::TelemetryEvent::DocumentOpenedShared);
                });
            });
        });
}

// A window waits for as long as its exchange does not take typing. show_session() watches this to
// move the keyboard once the document arrives.
bool Shell::waiting_for_share(const ui::App& app) const {
    return !exchange_->read(app).takes_typing();
}

// The order matters: replace_document() gives the window a new exchange, and the join has to go to
// that one. Joining first would attach the share to the exchange about to be dropped.
void Shell::join_shared(std::string id, ui::Window& window, ui::Context<Shell>& cx) {
    replace_document(shared::document::OpenDocument::awaiting_share(1), window, cx);
    sharing::join_share(std::move(id), *exchange_, cx.app());
    cx.notify();
}

}  // namespace penloft::app::shell
