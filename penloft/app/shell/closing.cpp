/*
 * Closes document windows, singly or one after another while quitting. close_prompt either says
 * the window may go, and its caller then runs finish_close, or shows a prompt whose answer comes
 * later to answer_prompt, which closes, saves first or leaves the window open. finish_close
 * settles the Shell, closes the window and, when quitting, defers continue_quitting, which turns
 * to the next open window. A cancel or a failed save breaks that chain and gives up a pending
 * restart.
 */
#include "penloft/app/shell/closing.h"

#include <filesystem>

#include "penloft/app/shell/dialogs.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/restarting.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// These are the positions of the buttons in closing_prompt, so the two must be changed together.
enum Answer : size_t { kSave = 0, kCancel = 1, kDelete = 2 };

void answer_prompt(size_t answer, bool quitting, Shell& shell, ui::Window& window,
                   ui::Context<Shell>& cx) {
    switch (answer) {
        case kDelete:
            shell.finish_close(quitting, window, cx);
            return;
        case kSave:
            if (!shell.document().path()) {
                // The dialog is told what to do once the file is saved, so this returns without
                // closing anything and leaves a pending restart in place while the writer chooses.
                dialogs::save_dialog(
                    shell, quitting ? dialogs::AfterSave::CloseAndQuit : dialogs::AfterSave::Close,
                    window, cx);
                return;
            }
            if (shell.save_to_path(std::filesystem::path(*shell.document().path()), cx)) {
                shell.finish_close(quitting, window, cx);
                return;
            }
            // A failed save keeps the window open and ends quitting, just as Cancel does.
            break;
        default:
            break;
    }
    // Quitting stops here, so the restart must go too, or a later quit would end in a restart.
    if (quitting) abandon_restart(cx.app());
}

}  // namespace

ui::Prompt closing_prompt(const std::string& title, Unsaved unsaved) {
    ui::Prompt prompt;
    prompt.level = ui::PromptLevel::warning;
    switch (unsaved) {
        case Unsaved::NotWritten:
            prompt.message = "The document “" + title + "” could not be saved.";
            prompt.detail =
                "The file does not hold your latest changes. You can try saving them again, or "
                "delete them. You can’t undo this action.";
            break;
        case Unsaved::Recovered:
            prompt.message = "Do you want to save the recovered changes to “" + title + "”?";
            prompt.detail =
                "Penloft brought them back after it last stopped, and the file does not hold "
                "them. If you delete them, the file stays as it is. You can’t undo this action.";
            break;
        case Unsaved::NewDocument:
            prompt.message = "Do you want to keep this new document “" + title + "”?";
            prompt.detail =
                "You can choose to save your changes, or delete this document immediately. You "
                "can’t undo this action.";
            break;
    }
    prompt.buttons = {{"Save", ui::PromptButtonRole::default_button},
                      {"Cancel", ui::PromptButtonRole::cancel},
                      {"Delete", ui::PromptButtonRole::normal}};
    return prompt;
}

bool close_prompt(Shell& shell, bool quitting, ui::Window& window, ui::Context<Shell>& cx) {
    // mark_closing has already run, so a second request must not ask again.
    if (shell.closing_) return true;
    // A save being written decides whether anything is left unsaved.
    shell.settle_save(cx);
    // Another window still holds the document: this one goes without a word.
    if (shell.another_window_holds_document(cx.app())) return true;
    const bool has_file = shell.document_.path().has_value();
    // Counts only with a file: a document without one gets the new-document prompt, whatever was
    // recovered.
    const bool awaiting_keep = has_file && shell.document_.awaiting_keep();
    // Tries one more write before asking, except where that would be wrong: recovered changes wait
    // for the writer's own choice, and after a save error the prompt offers the retry instead.
    if (shell.window_edited_ && has_file && !awaiting_keep && !shell.save_error_) {
        (void)shell.sync_history(cx);
        shell.resave(cx);
    }
    // Read again after the write above, so changes that have just reached the file cause no
    // prompt.
    if (!shell.window_edited_) return true;
    ui::Prompt prompt = closing_prompt(
        shell.document_.title(),
        awaiting_keep ? Unsaved::Recovered : has_file ? Unsaved::NotWritten : Unsaved::NewDocument);
    prompt.parent = window.id();
    // The answer can come when the window, its Shell or the application is gone, so the callback
    // holds an id and weak handles and looks each up again, doing nothing if one is missing.
    window.platform_window().prompt(
        prompt, [self = cx.weak_entity(), app = cx.app().to_async(), id = window.id(),
                 quitting](size_t answer) {
            if (!app.is_alive()) return;
            (void)app.update_window(id, [&](ui::Window& found, ui::App& acx) {
                return self.update(acx, [&](Shell& asked, ui::Context<Shell>& scx) {
                    answer_prompt(answer, quitting, asked, found, scx);
                });
            });
        });
    return false;
}

void continue_quitting(ui::App& app) {
    const std::vector<DocumentWindow> open = DocumentWindows::open(app);
    if (open.empty()) {
        // Removing the global both asks whether a restart is pending and uses it up.
        if (app.remove_global<menus::Restarting>()) {
            app.restart();
        } else {
            app.quit();
        }
        return;
    }
    const DocumentWindow& next = open.front();
    (void)app.update_window(next.window, [&](ui::Window& window, ui::App& cx) {
        next.shell.update(cx, [&](Shell& shell, ui::Context<Shell>& scx) {
            // True closes this window and queues the next round; false leaves the rest to the
            // prompt's answer.
            if (close_prompt(shell, true, window, scx)) shell.finish_close(true, window, scx);
        });
    });
}

void Shell::close_window(ui::Window& window, ui::Context<Shell>& cx) {
    if (close_prompt(*this, false, window, cx)) finish_close(false, window, cx);
}

void Shell::mark_closing(ui::Context<Shell>& cx) {
    // The window goes only once its file is whole.
    settle_save(cx);
    (void)sync_history(cx);
    // Follows the sync, so that what is handed on includes the latest steps.
    hand_history_on(cx);
    closing_ = true;
    pause_task_ = {};
    longest_wait_task_ = {};
    // Nothing unsaved is left to keep: it was saved, given up, or another window holds it.
    keeper_.drop();
    cx.notify();
}

void Shell::finish_close(bool quitting, ui::Window& window, ui::Context<Shell>& cx) {
    mark_closing(cx);
    window.close();
    // Deferred so that the next window is asked after this Shell's update has ended, not from
    // inside it.
    if (quitting) cx.app().defer([](ui::App& app) { continue_quitting(app); });
}

}  // namespace penloft::app::shell
