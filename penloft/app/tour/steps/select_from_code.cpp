/*
 * Exports a version on paper, moves the document past it, then goes back to it through the sheet.
 * The name is worked out from the history and the tree without writing any file, and the path and
 * head are noted after more text is typed. Later lines compare the history with those notes, so
 * the order matters: work out the name, write on, note the head, select, type again. The sheet is
 * opened twice, first by its action to see it open and close, then directly to get the entity
 * whose answer is printed.
 */
#include "penloft/app/tour/steps/select_from_code.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <variant>

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/select_from_code.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"
#include "ui/kit/dialog.h"
#include "ui/window/window.h"

namespace penloft::app::tour::select_from_code {
namespace {

namespace fs = std::filesystem;
using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;
using Sheet = app::shell::select_from_code::CodeSheet;

constexpr std::string_view kTitle = "The Night Ferry";
// Has the same title and ending as a worked-out name, so the two differ in the code alone.
constexpr std::string_view kUnknownName = "The Night Ferry 000000000001-0.docx";

// The step is kept beside the name so that the branch made by selecting can be checked against it.
struct Export {
    core::Ulid step;
    std::string name;
};

const app::shell::Shell& shell_of(const Run& r) {
    return r.shell.read(r.app.app());
}

// Returns a copy, so the text stays as it was when the document changes later.
std::string shown_text(const ui::Entity<View>& view, ui::App& app) {
    return view.read(app).shown()->text;
}

// The caret to the end of the shown text, nothing selected, and the text typed there.
void write_on(const Run& r, const ui::Entity<View>& view, std::string_view text) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& app) {
        view.update(app, [&](View& shown, ViewContext& cx) {
            const std::string& all = shown.shown()->text;
            // The caret is placed in characters, not bytes, so UTF-8 continuation bytes (10xxxxxx)
            // are left out: "é" is the two bytes C3 A9 and counts once.
            const auto end = static_cast<uint64_t>(std::ranges::count_if(
                all, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
            if (shown.set_caret(end, true)) shown.move_caret_to(end, true, false, false, cx);
            shown.type_text(std::nullopt, text, cx);
        });
    });
}

// The export of the version that puts every choice point of two takes or more on its second
// take, at the step the history stands at; none without a step or a number for that version.
std::optional<Export> work_out_export(const app::shell::Shell& shell, ui::App& app) {
    const core::Step* step = shell.history().current_step();
    if (step == nullptr) return std::nullopt;
    const core::Session& session = shell.document_view().read(app).session();
    const core::Document& document = session.document();
    core::AltConfiguration configuration;
    for (const core::Ulid& id : session.alt_ids()) {
        const core::DocNode* node = core::find_node(document.root, id);
        const auto* alt = node ? node->get<core::AltNode>() : nullptr;
        // A choice point with a single take gets no entry in the configuration; the others get the
        // id of their second child.
        if (alt && alt->children.size() >= 2) configuration[id] = alt->children[1].id();
    }
    auto shape = core::versions::shape(document.root);
    if (!shape) return std::nullopt;
    auto number = core::versions::number_of(*shape, configuration);
    if (!number) return std::nullopt;
    // The code joins the millisecond held in the step's id with the version's number, and the file
    // name is the title, a space, the code and ".docx".
    const core::versions::Code code{core::millisecond_of(step->id), *number};
    return Export{step->id, fmt::format("{} {}.docx", kTitle, code.to_string())};
}

// The path's newest step, else the step it begins after when the history holds it.
std::optional<core::Ulid> path_tip(const core::History& history, const core::Ulid& path) {
    // The head comes back as an index into the steps. A path with no step of its own falls through
    // to the step it forked from, which counts only if the history still holds it.
    if (const auto head = history.path_head(path)) return history.steps()[*head].id;
    const core::Path* found = history.find_path(path);
    if (found && found->forked_from && history.find_step(*found->forked_from))
        return *found->forked_from;
    return std::nullopt;
}

bool sheet_shown(const Run& r) {
    if (!r.app.is_alive()) return false;
    // A window that cannot be updated gives no value, which reads as no open sheet.
    return r.app
        .update_window(r.window, [](ui::Window& window,
                                    ui::App& app) { return ui::has_open_dialog(window, app); })
        .value_or(false);
}

void sheet_open_line(const Run& r, std::string_view label) {
    report::line("code", "{} \u00b7 the sheet is open: {}", label, sheet_shown(r));
}

void sheet_line(const Run& r, std::string_view label, const ui::Entity<Sheet>& sheet) {
    // The answer is a variant: a finding and a problem both carry a text to print, and any other
    // state prints as no message. Select is reported as enabled for a finding alone; the button
    // itself is not looked at.
    const auto& said = sheet.read(r.app.app()).said();
    std::optional<std::string> message;
    if (const auto* finding = std::get_if<app::shell::select_from_code::Finding>(&said))
        message = finding->text;
    if (const auto* problem = std::get_if<app::shell::select_from_code::Problem>(&said))
        message = problem->text;
    const bool enabled = std::holds_alternative<app::shell::select_from_code::Finding>(said);
    report::line("code", "{} \u00b7 Select enabled: {} \u00b7 {}", label, enabled,
                 report::quoted_option(message));
}

void remove_fixture(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::string step_id_text(const core::Ulid& id) {
    // Joins the two halves into one 128-bit number, which std::to_string cannot print: hi 1 and lo
    // 0 give 18446744073709551616.
    unsigned __int128 value = (static_cast<unsigned __int128>(id.hi) << 64) | id.lo;
    std::string digits;
    // Digits come out lowest first, so 42 is gathered as "24" and reversed below. Testing after
    // the body makes zero print as "0" rather than nothing.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(value % 10)));
        value /= 10;
    } while (value != 0);
    std::ranges::reverse(digits);
    return "StepId(Ulid(" + digits + "))";
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    auto opened = co_await files::open_fixture(shared::fixture::two_choices(), "code", r);
    if (!opened) co_return;
    const fs::path fixture = opened->path;
    const ui::Entity<View> view = opened->view;

    write_on(r, view, " Then the ferry.");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    // Must come before the next writing, so that the document's head moves on from the exported
    // step.
    const std::optional<Export> exported = work_out_export(shell_of(r), r.app.app());
    if (!exported) {
        report::line("code", "the penloft has no step to export at");
        remove_fixture(fixture);
        co_return;
    }
    report::line("code", "exported {} \u00b7 showing {}", report::quoted(exported->name),
                 report::quoted(shown_text(view, r.app.app())));

    write_on(r, view, " Nobody spoke.");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    // The path and its head as they stand before the sheet is used, copied because the history
    // goes on changing.
    const core::Ulid old_path = shell_of(r).history().current_path();
    std::optional<core::Ulid> old_head;
    if (const core::Step* head = shell_of(r).history().current_step()) old_head = head->id;
    report::line("code", "wrote on \u00b7 {} \u00b7 head {}",
                 report::quoted(shown_text(view, r.app.app())),
                 old_head ? "Some(" + step_id_text(*old_head) + ")" : std::string("None"));
    // Reads the history afresh at each call and asks about the old path, whichever path is current
    // by then.
    const auto head_unchanged = [&] {
        return path_tip(shell_of(r).history(), old_path) == old_head;
    };

    (void)r.app.update_window(r.window, [](ui::Window& window, ui::App&) {
        (void)window.dispatch_action(app::SelectTakesFromCode{});
    });
    co_await pacing::settle(r.pace, r.window, r.app);
    sheet_open_line(r, "action");
    input::press(r.window, r.app, "escape");
    co_await pacing::settle(r.pace, r.window, r.app);
    sheet_open_line(r, "escape");

    // Opened through the shell this time, because the action gives back no handle to read the
    // sheet's answer from.
    std::optional<ui::Entity<Sheet>> sheet;
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
            r.shell.update(app, [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& cx) {
                sheet = app::shell::select_from_code::open(shell, window, cx);
            });
        });
    }
    if (!sheet) {
        remove_fixture(fixture);
        co_return;
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    input::type_text(r.window, r.app, kUnknownName);
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    sheet_line(r, "unknown", *sheet);

    // Enter is pressed on the unknown name, and the line tells whether the sheet stayed open.
    input::press(r.window, r.app, "enter");
    co_await pacing::settle(r.pace, r.window, r.app);
    sheet_open_line(r, "return");

    // Selects the field's text so that the exported name replaces the unknown one instead of
    // following it.
    input::press(r.window, r.app, "secondary-a");
    input::type_text(r.window, r.app, exported->name);
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    sheet_line(r, "pasted", *sheet);
    co_await pacing::shot("the sheet with an exported name pasted", r.shots, r.app);

    input::press(r.window, r.app, "enter");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    {
        const bool open = sheet_shown(r);
        const core::History& history = shell_of(r).history();
        const core::Path* path = history.find_path(history.current_path());
        // A current path that was not forked has no step here and compares as false.
        const bool branched = path && path->forked_from == exported->step;
        report::line("code",
                     "select \u00b7 the sheet is open: {} \u00b7 {} \u00b7 head unchanged: {} "
                     "\u00b7 on a branch from the export: {}",
                     open, report::quoted(shown_text(view, r.app.app())), head_unchanged(),
                     branched);
    }
    co_await pacing::shot("the penloft back at the export", r.shots, r.app);

    // Typing after the selection shows where new steps go: the count is for the current path,
    // while the old path's head is checked again.
    write_on(r, view, " She waited.");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    {
        const core::History& history = shell_of(r).history();
        report::line("code",
                     "typed \u00b7 {} \u00b7 head unchanged: {} \u00b7 steps on the branch: {}",
                     report::quoted(shown_text(view, r.app.app())), head_unchanged(),
                     history.steps_on_path(history.current_path()).size());
    }
    remove_fixture(fixture);
}

}  // namespace penloft::app::tour::select_from_code
