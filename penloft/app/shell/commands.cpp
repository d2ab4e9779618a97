/*
 * Sends application-wide actions to the Shell of one document window. The first window to register
 * installs the listeners, and each window's activation is noted in a global list. When an action
 * comes back up untaken, route asks command_window which window should answer and defers the call
 * to its Shell, looking the window up again because it may have closed in between. New documents
 * and the open dialog, two of the commands reached this way, are carried out at the end.
 */
#include "penloft/app/shell/commands.h"

#include <algorithm>
#include <filesystem>
#include <type_traits>
#include <vector>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/window_opening.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// A global: the document windows in the order they were last active, the latest last.
struct CommandRouting {
    // Holds an id at most once. Ids of closed windows may linger, so readers must check them
    // against the open windows.
    std::vector<ui::WindowId> activated;
};

// Moves the window to the end instead of adding it twice: with {1, 2, 3} noted, activating 1 gives
// {2, 3, 1}.
void note_active(ui::App& app, ui::WindowId window) {
    app.update_global<CommandRouting>([&](CommandRouting& routing, ui::App&) {
        std::erase(routing.activated, window);
        routing.activated.push_back(window);
    });
}

// Runs `run(Shell&, Window&, Context<Shell>&)` on the answering window after the dispatch; an
// action that carries values is handed over first, as `run(action, Shell&, ...)`.
template <class A, class F>
void route(ui::App& app, F run) {
    app.on_action<A>([&app, run](const A& action, ui::DispatchContext& dispatch) {
        // The application hears an action going down and coming back up; it answers on the way
        // back, once no element of the window took it.
        if (dispatch.phase() != ui::DispatchPhase::Bubble) return;
        const std::optional<ui::WindowId> target = command_window(app);
        if (!target) {
            // No document window can answer, so the action is passed on rather than swallowed
            // here.
            dispatch.propagate();
            return;
        }
        // The action and the target are copied, since the deferred call runs after the dispatch
        // and its references have ended.
        app.defer([run, action, target = *target](ui::App& cx) {
            auto entry = DocumentWindows::find(cx, target);
            if (!entry) return;
            (void)cx.update_window(target, [&](ui::Window& window, ui::App& wcx) {
                entry->shell.update(wcx, [&](Shell& shell, ui::Context<Shell>& scx) {
                    // Chosen at compile time from the handler's parameters: the ExportAll and
                    // ExportTo handlers take the action first, the others start at the Shell. A
                    // plain `if` would not compile, as each handler fits just one of the two
                    // calls.
                    if constexpr (std::is_invocable_v<F, const A&, Shell&, ui::Window&,
                                                      ui::Context<Shell>&>) {
                        run(action, shell, window, scx);
                    } else {
                        run(shell, window, scx);
                    }
                });
            });
        });
    });
}

// The panes' shows, hides and focus moves.
void install_pane_listeners(ui::App& app) {
    route<FocusOutline>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.focus_outline(window, cx);
    });
    // Returning to the document is done by putting the history pane away.
    route<FocusPenloft>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.hide_history(window, cx);
    });
    route<FocusHistory>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.show_history(window, cx);
    });
    route<FocusComments>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.focus_comments(window, cx);
    });
    route<FocusExportAll>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.show_export_pane(window, cx);
    });
    route<ToggleOutline>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.toggle_outline(window, cx);
    });
    route<ToggleHistory>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.toggle_history(window, cx);
    });
    route<ToggleComments>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.toggle_comments(window, cx);
    });
    route<ToggleExportAll>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.toggle_export_all(window, cx);
    });
    route<ExportAll>(app, [](const ExportAll& action, Shell& shell, ui::Window& window,
                             ui::Context<Shell>& cx) {
        // The pane is brought up first, then set to the format the action carries.
        shell.show_export_pane(window, cx);
        shell.export_pane().update(cx.app(), [&](export_pane::ExportPane& pane, auto& pcx) {
            pane.choose_format(action.format, pcx);
        });
    });
    route<ToggleSpellcheck>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.toggle_spellcheck(cx);
    });
}

// Must run once per application: a second run would add a second set of listeners for the same
// actions.
void install_listeners(ui::App& app) {
    route<NewPenloft>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.new_penloft(cx);
    });
    route<Open>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.open(window, cx);
    });
    route<OpenShared>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.open_shared(window, cx);
    });
    route<SharePenloft>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.share(cx);
    });
    route<Save>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.save(window, cx);
    });
    route<SaveAs>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.save_as(window, cx);
    });
    route<CloseWindow>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.close_window(window, cx);
    });
    route<OpenAnotherWindow>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.open_another_window(cx);
    });
    // Minimize and Zoom leave the Shell alone, yet go through route like the rest so that they
    // reach the same window as the other commands.
    route<Minimize>(app, [](Shell&, ui::Window& window, ui::Context<Shell>&) { window.minimize(); });
    route<Zoom>(app, [](Shell&, ui::Window& window, ui::Context<Shell>&) { window.zoom(); });
    route<Rename>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.begin_rename(window, cx);
    });
    route<SelectTakesFromCode>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.open_code_sheet(window, cx);
    });
    // The outline's folding, from the application menu.
    route<CollapseAll>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        // The flag says whether to expand: false folds the outline, true opens it.
        shell.fold_outline(false, cx);
    });
    route<ExpandAll>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.fold_outline(true, cx);
    });
    route<ExportTo>(app, [](const ExportTo& action, Shell& shell, ui::Window& window,
                            ui::Context<Shell>& cx) {
        // The format travels as a bare number, so the values of the action's enum and those
        // export_to understands must stay in step.
        shell.export_to(static_cast<uint8_t>(action.format), window, cx);
    });
    route<CopyMarkdown>(app, [](Shell& shell, ui::Window&, ui::Context<Shell>& cx) {
        shell.copy_markdown(cx);
    });
    route<OpenApplicationMenu>(app, [](Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
        shell.toggle_application_menu(window, cx);
    });
    install_pane_listeners(app);
}

}  // namespace

// Called for each document window. The presence of the global doubles as the sign that the
// listeners are installed, so it is set along with them.
void register_window_commands(ui::App& app, ui::Window& window) {
    if (!app.has_global<CommandRouting>()) {
        app.set_global(CommandRouting{});
        install_listeners(app);
    }
    // A window that is already active will not report becoming so to the callback set below, so it
    // is noted by hand.
    if (window.is_active()) note_active(app, window.id());
    window.platform_window().set_active_callback(
        [async = app.to_async(), id = window.id()](bool active) {
            // Only gaining focus is noted; losing it leaves the order as it was, which is what
            // command_window needs while no window is active.
            if (active && async.is_alive()) note_active(async.app(), id);
        });
}

// Picks the window that answers a command: the active one, else the open one active last, else the
// last in the list of open windows. With {2, 3, 1} noted, window 1 closed and none active, the
// answer is 3.
std::optional<ui::WindowId> command_window(ui::App& app) {
    const std::vector<DocumentWindow> open = DocumentWindows::open(app);
    const auto is_open = [&](ui::WindowId id) {
        return std::ranges::any_of(open, [&](const DocumentWindow& entry) {
            return entry.window == id;
        });
    };
    if (const auto active = app.active_window()) {
        // When the active window is not a document window the answer is none, so a command given
        // there does not act on a document behind it.
        return is_open(*active) ? active : std::nullopt;
    }
    if (const auto* routing = app.try_global<CommandRouting>()) {
        // Walks from the latest activation back, passing over windows that have closed since.
        for (auto id = routing->activated.rbegin(); id != routing->activated.rend(); ++id) {
            if (is_open(*id)) return *id;
        }
    }
    if (open.empty()) return std::nullopt;
    // Reached when windows are open but none of them has been noted as active.
    return open.back().window;
}

void Shell::new_penloft(ui::Context<Shell>& cx) {
    // The settings are copied now, so the new window gets this one's scripted and checker values
    // even if this window closes before the deferred call; the opener is held weakly and does not
    // keep the Shell alive.
    cx.app().defer([opening = Opening{.notice = {}, .scripted = scripted_, .checker = checker_},
                    opener = cx.weak_entity()](ui::App& app) {
        open_new_untitled(app, opening, opener);
    });
}

void Shell::open(ui::Window& window, ui::Context<Shell>& cx) {
    ui::Platform* platform = cx.app().platform();
    // Without a platform there is no dialog to show, and the command does nothing.
    if (platform == nullptr) return;
    const ui::PathPromptOptions options{.files = true,
                                        .directories = false,
                                        .multiple = false,
                                        .prompt = "Open",
                                        .filters = {},
                                        .parent = window.id()};
    platform->dialogs().prompt_for_paths(
        options, [self = cx.weak_entity(), app = cx.app().to_async(),
                  id = window.id()](std::optional<std::vector<std::string>> paths) {
            // No value or an empty list means nothing was chosen. The dialog may also outlast the
            // application, which is checked before the window is looked up by its id.
            if (!paths || paths->empty() || !app.is_alive()) return;
            (void)app.update_window(id, [&](ui::Window& found, ui::App& acx) {
                return self.update(acx, [&](Shell& shell, ui::Context<Shell>& scx) {
                    // The first path is enough, as the options allow a single file.
                    open_window_for(shell, std::filesystem::path(paths->front()), found, scx);
                });
            });
        });
}

}  // namespace penloft::app::shell
