/*
 * Opens document windows and decides which window a file belongs in. `open_window_for` and
 * `open_new_untitled` lead through `open_document_window`, which settles the word checker, to
 * `open_shell_window`, which creates the window, installs its commands and close guard, and
 * registers it. That registration matters to later calls: the search for a file already open and
 * the choice of an untitled number both go through the registered windows.
 */
#include "penloft/app/shell/window_opening.h"

#include <cstdio>
#include <set>
#include <utility>

#include "penloft/app/shell/closing.h"
#include "penloft/app/shell/commands.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/core/import/import_file.h"
#include "ui/kit/root.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// The guard of the window's close button: the closing prompt decides.
void install_close_guard(ui::Window& window, const ui::Entity<Shell>& shell) {
    // The guard holds the Shell weakly, so it does not keep it alive.
    window.set_close_guard([weak = shell.downgrade()](ui::Window& closing, ui::App& app) {
        auto allowed = weak.update(app, [&](Shell& asked, ui::Context<Shell>& cx) {
            // The Shell is marked as closing only after the prompt has agreed; a refused close
            // leaves it as it was.
            if (!close_prompt(asked, false, closing, cx)) return false;
            asked.mark_closing(cx);
            return true;
        });
        // With the Shell gone there is nobody to ask, so the window may close.
        return allowed.value_or(true);
    });
}

}  // namespace

// Centres the window, then shifts it right and down by `kCascade` for each window already open. On
// a display 1920 wide with its origin at 0, a window 1000 wide starts at (1920 - 1000) / 2 = 460,
// and with two windows open at 460 + 2 * `kCascade`.
ui::Bounds document_window_bounds(ui::App& app) {
    const ui::Bounds display = app.platform()->primary_display_bounds();
    const float shift = kCascade * static_cast<float>(app.windows().size());
    return ui::Bounds{{display.origin.x + (display.size.width - kWindowSize.width) / 2 + shift,
                       display.origin.y + (display.size.height - kWindowSize.height) / 2 + shift},
                      kWindowSize};
}

namespace {

// Globals are looked up by type, so this private wrapper keeps the checker reachable through this
// file's functions only.
struct RunChecker {
    std::shared_ptr<canvas::WordChecker> checker;
};

}  // namespace

void set_run_checker(ui::App& app, std::shared_ptr<canvas::WordChecker> checker) {
    app.set_global(RunChecker{std::move(checker)});
}

std::expected<DocumentWindow, std::string> open_document_window(
    ui::App& app, shared::document::OpenDocument document, Opening opening) {
    // A checker given by the caller wins; the one set for the run only fills the gap.
    if (!opening.checker) {
        if (const auto* run = app.try_global<RunChecker>()) opening.checker = run->checker;
    }
    const bool scripted = opening.scripted;
    // The closure moves `document` and `opening` out of this call, so it may run only once.
    return open_shell_window(app, scripted, [&](ui::Window& window, ui::Context<Shell>& cx) {
        return Shell::open_window(std::move(document), std::move(opening), window, cx);
    });
}

std::expected<DocumentWindow, std::string> open_shell_window(
    ui::App& app, bool scripted,
    const std::function<Shell(ui::Window&, ui::Context<Shell>&)>& build) {
    const ui::WindowOptions options{.bounds = document_window_bounds(app),
                                    .title = "Penloft",
                                    .app_id = "penloft",
                                    .show = true,
                                    .focus = !scripted};
    // Filled from inside the build closure, because the window's root wraps the Shell and the
    // callers need the Shell itself.
    std::optional<ui::Entity<Shell>> built;
    auto opened = app.open_window(options, [&](ui::Window& window, ui::App& cx) {
        built = cx.new_entity<Shell>([&](ui::Context<Shell>& scx) { return build(window, scx); });
        window.set_root(ui::Root::wrap(cx, *built));
    });
    if (!opened) {
        std::string text(ui::message(opened.error()));
        std::fprintf(stderr, "penloft: the window did not open: %s\n", text.c_str());
        return std::unexpected(std::move(text));
    }
    if (!built) ui::fatal("open_window ran its build closure");
    (void)app.update_window(*opened, [&](ui::Window& window, ui::App& cx) {
        register_window_commands(cx, window);
        // Scripted windows get no guard, so closing one never waits on a prompt.
        if (!scripted) install_close_guard(window, *built);
    });
    DocumentWindows::register_window(app, *opened, *built);
    return DocumentWindow{*opened, *built};
}

// Gives the lowest number from 1 that no open untitled document uses: with 1, 2 and 4 taken it
// returns 3. Numbers of closed documents are thus used again.
uint64_t next_untitled_number(ui::App& app) {
    std::set<uint64_t> used;
    for (const DocumentWindow& entry : DocumentWindows::open(app)) {
        const Shell& shell = entry.shell.read(app);
        if (shell.is_untitled()) used.insert(shell.document().untitled_number());
    }
    uint64_t number = 1;
    while (used.contains(number)) ++number;
    return number;
}

// The new document is counted only once its window is open. A failure is reported in the opener's
// window, or nowhere if that has gone.
void open_new_untitled(ui::App& app, Opening opening, const ui::WeakEntity<Shell>& opener) {
    auto opened = open_document_window(
        app, shared::document::OpenDocument::new_untitled(next_untitled_number(app)),
        std::move(opening));
    if (opened) {
        telemetry::count_event(app, telemetry::TelemetryEvent::DocumentCreated);
        return;
    }
    (void)opener.update(app, [](Shell& shell, ui::Context<Shell>& cx) {
        shell.report_problem("could not open a window for the new penloft", cx);
    });
}

// Tries the cheapest answer first: the file is already here, it is open in another window, this
// window is pristine and can take it, and only then a new window.
void open_window_for(Shell& shell, const std::filesystem::path& path, ui::Window& window,
                     ui::Context<Shell>& cx) {
    if (shell.document().path() && same_file(*shell.document().path(), path)) return;
    for (const DocumentWindow& other : DocumentWindows::open(cx.app())) {
        if (other.window == window.id()) continue;
        const auto& other_path = other.shell.read(cx.app()).document().path();
        if (!other_path || !same_file(*other_path, path)) continue;
        // A scripted run leaves the other window where it is, so as not to pull the focus; the
        // file still counts as handled.
        if (!shell.is_scripted()) {
            (void)cx.app().update_window(other.window,
                                         [](ui::Window& holder, ui::App&) { holder.activate(); });
        }
        return;
    }
    if (shell.is_pristine()) {
        shell.open_in_place(path, window, cx);
        return;
    }
    auto document = shared::document::OpenDocument::open(path);
    if (!document) {
        shell.report_problem(document.error().message(), cx);
        return;
    }
    // Taken before the document is moved into the new window on the next statement.
    std::optional<std::string> notice = document->opening_notice();
    auto opened = open_document_window(
        cx.app(), std::move(*document),
        Opening{.notice = std::move(notice),
                .scripted = shell.is_scripted(),
                .checker = shell.checker()});
    if (!opened) {
        shell.report_problem("could not open a window for this penloft", cx);
        return;
    }
    // A path that has an import reader counts as an import, any other as an ordinary opening.
    telemetry::count_event(cx.app(), core::import::reader_for(path)
                                         ? telemetry::TelemetryEvent::DocumentImported
                                         : telemetry::TelemetryEvent::DocumentOpened);
}

}  // namespace penloft::app::shell
