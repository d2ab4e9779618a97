// Reading a pasted code against the window's history, and the sheet's dialog around it.
#include "penloft/app/shell/select_from_code.h"

#include <ctime>
#include <utility>

#include <fmt/format.h>

#include "penloft/app/shell/history_record.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/core/plain_text/chars.h"
#include "ui/kit/dialog.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::shell::select_from_code {

namespace {

using core::versions::CodeError;

// Lower case because it stands in the middle of sentences, as in "has no step from that time".
constexpr std::string_view kThatTime = "that time";

// Whole seconds only: the division drops the milliseconds, which precise_time_label() adds back
// from the original value. Nothing is answered when the C library cannot express the time as a
// calendar date.
std::optional<std::tm> local_time(uint64_t millisecond) {
    const auto seconds = static_cast<std::time_t>(millisecond / 1000);
    std::tm parts{};
    if (localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
    return parts;
}

// strftime answers 0 when the text does not fit and leaves the buffer's contents undefined, so the
// string is built from the returned length and comes out empty in that case.
std::string time_text(const std::tm& parts, const char* format) {
    char buffer[64];
    const size_t written = std::strftime(buffer, sizeof buffer, format, &parts);
    return std::string(buffer, written);
}

// Decimal digits grouped by three from the right with ",".
std::string grouped(const mpz_class& number) {
    const std::string digits = number.get_str(10);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 1234567
        // that is before index 1 (six left) and index 4 (three left), giving "1,234,567". Index 0
        // is excluded so that 123456 does not begin with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// One is singular; zero takes the plural, "0 choice points".
std::string choices(size_t count) {
    return count == 1 ? std::string("1 choice point") : fmt::format("{} choice points", count);
}

}  // namespace

std::string time_label(uint64_t millisecond) {
    const auto parts = local_time(millisecond);
    return parts ? time_text(*parts, "%-d %b, %H:%M") : std::string(kThatTime);
}

std::string precise_time_label(uint64_t millisecond) {
    const auto parts = local_time(millisecond);
    if (!parts) return std::string(kThatTime);
    // The remainder is padded to three digits: 1500007 leaves 7, shown as ".007".
    return fmt::format("{}.{:03}", time_text(*parts, "%-d %b, %H:%M:%S"), millisecond % 1000);
}

// Picks the sentence at compile time for each kind of error. The last branch takes any kind not
// named before it and needs that kind to have an error with a message(); a new kind without one
// does not compile.
std::string problem_text(const CodeError& error, const core::versions::Code& code) {
    const std::string time = time_label(code.millisecond);
    return std::visit(
        [&](const auto& kind) -> std::string {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, CodeError::NoStep>) {
                return "This penloft\u2019s history has no step from " + time +
                       ". The file may come from another penloft, from a copy saved without its "
                       "history, or from a step that has been trimmed.";
            } else if constexpr (std::is_same_v<Kind, CodeError::Trimmed>) {
                return "This penloft\u2019s history was trimmed, and the version of " + time +
                       " is no longer kept.";
            } else if constexpr (std::is_same_v<Kind, CodeError::TooLarge>) {
                // The count is a big integer that may exceed the machine types, so it is formatted
                // through grouped().
                const std::string count = kind.count == 1 ? std::string("1 version")
                                                          : grouped(kind.count) + " versions";
                return "The penloft had " + count + " at " + time +
                       ", and this code names a later one.";
            } else if constexpr (std::is_same_v<Kind, CodeError::Ambiguous>) {
                // Two is spelled out and larger numbers are digits, as in "3 steps". The time is
                // given to the millisecond here, because that is what the steps share; a label to
                // the minute would not show it.
                const std::string n = kind.steps.size() == 2 ? std::string("Two")
                                                             : std::to_string(kind.steps.size());
                return n + " steps in this penloft\u2019s history share " +
                       precise_time_label(code.millisecond) + ", and the code fits each of them.";
            } else {
                return kind.error.message();
            }
        },
        error.value);
}

// Goes from text to code, to the session's record, to the version, and stops at the first step
// that fails with that step's own message. Text without a code is a Problem unless it is blank,
// which answers the empty state.
Said check(std::string_view text, const core::Session& session, const core::History& history) {
    const auto code = core::versions::code_in_name(text);
    if (!code) {
        // Blank is not junk: the field simply says nothing yet.
        if (core::trim_white_space(text).empty()) return {};
        return Problem{std::string(kNoCode)};
    }
    auto record = record_of_session(session);
    if (!record) return Problem{record.error().message()};
    auto found = core::versions::from_code(*record, history, *code);
    if (!found) return Problem{problem_text(found.error(), *code)};
    // The upper 48 bits of the step's id hold its millisecond: hi 0x0199c3a4e7f27abc shifted right
    // by 16 leaves 0x0199c3a4e7f2.
    const uint64_t millisecond = found->step.id.hi >> 16;
    std::string description =
        "Version of " + time_label(millisecond) + " \u00b7 " + choices(found->configuration.size());
    return Finding{std::move(description), std::move(*found)};
}

// The field is created and filled before the sheet subscribes to it, so the starting text sets off
// no check. The caller therefore passes the matching answer in `said`.
ui::Entity<CodeSheet> make_sheet(std::string text, Said said, ui::WeakEntity<Shell> shell,
                                 ui::App& app) {
    auto field = app.new_entity<ui::InputState>([&](ui::Context<ui::InputState>& fcx) {
        ui::InputState state;
        state.set_text(text, fcx);
        return state;
    });
    return app.new_entity<CodeSheet>([&](ui::Context<CodeSheet>& cx) {
        CodeSheet sheet(field, std::move(said), std::move(shell));
        // Held by the sheet itself, so the watch ends when the sheet goes.
        sheet.field_watch_ = cx.subscribe<ui::InputChanged>(
            field, [](CodeSheet& shown, const ui::Entity<ui::InputState>& from,
                      const ui::InputChanged&, ui::Context<CodeSheet>& scx) {
                // The sheet holds the Shell weakly and may outlast it; the last answer then stays
                // as it is.
                auto held = shown.shell().upgrade();
                if (!held) return;
                const Shell& window = held->read(scx.app());
                // The session and the history are read at every change of the field, so the answer
                // fits the document as it is now, not as it was when the sheet opened.
                shown.set_said(check(from.read(scx.app()).text(),
                                     window.document_view().read(scx.app()).session(),
                                     window.history()));
                scx.notify();
            });
        return sheet;
    });
}

bool confirm(const ui::Entity<CodeSheet>& sheet, ui::Window& window, ui::App& app) {
    const auto* finding = std::get_if<Finding>(&sheet.read(app).said());
    if (finding == nullptr) return false;
    // A copy, because `finding` points into the sheet's state and the update below takes the app
    // for changes.
    core::versions::CodedVersion selection = finding->selection;
    if (auto held = sheet.read(app).shell().upgrade()) {
        held->update(app, [&](Shell& shell, ui::Context<Shell>& cx) {
            shell.apply_selected_takes(selection, window, cx);
        });
    }
    return true;
}

// Uses the clipboard's text only if it holds a code; otherwise the field starts empty and the
// sheet says nothing. A starting code is checked here, as make_sheet() does not check it.
ui::Entity<CodeSheet> open(Shell& shell, ui::Window& window, ui::Context<Shell>& cx) {
    // The clipboard is read once, as the sheet opens.
    std::string start;
    Said said;
    if (const ui::Platform* platform = cx.app().platform()) {
        if (auto item = platform->read_clipboard({});
            item && item->text && core::versions::code_in_name(*item->text)) {
            start = *item->text;
            said = check(start, shell.document_view().read(cx.app()).session(), shell.history());
        }
    }
    auto sheet = make_sheet(std::move(start), std::move(said), cx.weak_entity(), cx.app());
    ui::open_dialog(window, cx.app(), [sheet](ui::Dialog dialog, ui::Window&, ui::App& app) {
        // Read inside the builder, not captured outside it, so that Select is enabled or disabled
        // by the sheet's current answer each time the dialog is built.
        const bool found = std::holds_alternative<Finding>(sheet.read(app).said());
        return std::move(dialog)
            .title(std::string(kTitle))
            .width(ui::Pixels{480})
            .child(ui::AnyElement(sheet))
            .cancel("Cancel")
            .confirm("Select", [sheet](ui::Window& shown, ui::App& acx) {
                return confirm(sheet, shown, acx);
            })
            .confirm_disabled(!found)
            .footer_ids("select-from-code-cancel", "select-from-code-select");
    });
    // After the dialog is open, so that the keyboard ends up in its field.
    sheet.read(cx.app()).field().read(cx.app()).focus_handle().focus(window.focus());
    return sheet;
}

}  // namespace penloft::app::shell::select_from_code

namespace penloft::app::shell {

// The returned sheet can be dropped: the dialog's builder holds its own handle.
void Shell::open_code_sheet(ui::Window& window, ui::Context<Shell>& cx) {
    (void)select_from_code::open(*this, window, cx);
}

// Puts the version's takes in use in the live document, then saves and reloads what depends on
// them. The selection can still fail here although the sheet found it; the reason then becomes the
// notice and none of the later steps run.
void Shell::apply_selected_takes(const core::versions::CodedVersion& selection,
                                 ui::Window& window, ui::Context<Shell>& cx) {
    auto selected = view_->update(cx.app(), [&](canvas::document::DocumentView& view,
                                                ui::Context<canvas::document::DocumentView>& vcx)
                                                -> core::HistoryResult<void> {
        auto moved =
            view.session().select_version(history_, selection.step.id, selection.configuration);
        if (!moved) return moved;
        view.refresh(vcx);
        // Back to the start, since a position in the earlier text need not exist in the selected
        // one.
        view.move_caret_to(0, false, false, false, vcx);
        return {};
    });
    if (!selected) {
        report_problem(selected.error().message(), cx);
        return;
    }
    telemetry::count_event(cx.app(), telemetry::TelemetryEvent::TakesSelectedFromCode);
    // The new state goes to the document's own file at once, if it has one. A failed write is
    // reported but does not undo the selection.
    resave(cx);
    view_->read(cx.app()).focus_handle().focus(window.focus());
    // Dropped before loading, as it was read from the history before this selection.
    history_record_.reset();
    load_history_record(cx);
    cx.notify();
}

}  // namespace penloft::app::shell
