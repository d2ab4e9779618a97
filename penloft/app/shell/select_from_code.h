// Select Takes from Code: the sheet where the writer pastes a version code, or a whole exported
// file name, and sees at once which version it names or why it names none; Select puts that
// version's takes in use in the live document. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/core/history/version_code.h"
#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/kit/input_state.h"

namespace penloft::app::shell {
class Shell;
}

namespace penloft::app::shell::select_from_code {

inline constexpr std::string_view kTitle = "Select Takes from Code";
inline constexpr std::string_view kPrompt =
    "Paste the code from an exported file\u2019s name, or the whole name.";
inline constexpr std::string_view kNoCode =
    "There is no code in this. A code is the end of an exported file\u2019s name, as in "
    "0199c3a4e7f2-31.";

// What the sheet says under its field.
struct Finding {
    std::string text;
    core::versions::CodedVersion selection;
};
struct Problem {
    std::string text;
};
// Empty: the field holds nothing but white space.
using Said = std::variant<std::monostate, Finding, Problem>;

// A millisecond since the epoch in local time as "%-d %b, %H:%M"; "that time" when it is no date.
std::string time_label(uint64_t millisecond);
// The same to the millisecond: "%-d %b, %H:%M:%S.mmm".
std::string precise_time_label(uint64_t millisecond);
// Why `code` names no version, in the writer's words.
std::string problem_text(const core::versions::CodeError& error,
                         const core::versions::Code& code);
// What `text` names in the document of `session` with `history`; changes nothing.
Said check(std::string_view text, const core::Session& session, const core::History& history);

// The sheet's view: the prompt, the field, and what the field's text names.
class CodeSheet {
public:
    CodeSheet(ui::Entity<ui::InputState> field, Said said, ui::WeakEntity<Shell> shell)
        : field_(std::move(field)), said_(std::move(said)), shell_(std::move(shell)) {}

    const ui::Entity<ui::InputState>& field() const { return field_; }
    const Said& said() const { return said_; }
    void set_said(Said said) { said_ = std::move(said); }
    const ui::WeakEntity<Shell>& shell() const { return shell_; }

    ui::AnyElement render(ui::Window& window, ui::Context<CodeSheet>& cx);

private:
    ui::Entity<ui::InputState> field_;
    Said said_;
    ui::WeakEntity<Shell> shell_;
    ui::Subscription field_watch_;

    friend ui::Entity<CodeSheet> make_sheet(std::string, Said, ui::WeakEntity<Shell>, ui::App&);
};

// The sheet over `window` as a dialog; the field starts with the clipboard's text when that holds
// a code. Answers the sheet.
ui::Entity<CodeSheet> open(Shell& shell, ui::Window& window, ui::Context<Shell>& cx);
// The sheet's field holding `text`, saying `said`, rechecked on every change of the field;
// without the dialog.
ui::Entity<CodeSheet> make_sheet(std::string text, Said said, ui::WeakEntity<Shell> shell,
                                 ui::App& app);
// Select: hands a found version to the Shell and answers true (the sheet closes); false, and
// nothing done, otherwise. With the Shell gone it only closes.
bool confirm(const ui::Entity<CodeSheet>& sheet, ui::Window& window, ui::App& app);

}  // namespace penloft::app::shell::select_from_code
