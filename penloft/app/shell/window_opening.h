// Opening document windows: the sequence every document window goes through (size and place,
// the Shell inside the kit's Root, the window commands, the closing prompt, the registry), the
// numbering of new untitled documents, and opening a file from a window. Main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/shared/document/open_document.h"
#include "ui/core/app.h"

namespace penloft::app::shell {

// Every document window is 1100 by 760, first centred on the primary display, then moved 36 px
// right and down for each window the application has open.
inline constexpr ui::Size kWindowSize{1100, 760};
inline constexpr float kCascade = 36;
ui::Bounds document_window_bounds(ui::App& app);

// The run's word checker: a window opened without one of its own takes it, so a window the
// desktop opens after every other has closed still checks spelling.
void set_run_checker(ui::App& app, std::shared_ptr<canvas::WordChecker> checker);

// Opens a window around `document` and attaches what every document window carries. A window
// the platform refused is reported on standard error ("penloft: the window did not open: …")
// and its text answered.
std::expected<DocumentWindow, std::string> open_document_window(
    ui::App& app, shared::document::OpenDocument document, Opening opening);
// The same sequence around a Shell that `build` makes inside the new window.
std::expected<DocumentWindow, std::string> open_shell_window(
    ui::App& app, bool scripted,
    const std::function<Shell(ui::Window&, ui::Context<Shell>&)>& build);

// The smallest number from 1 up that no open untitled window uses.
uint64_t next_untitled_number(ui::App& app);

// A new untitled document in a window of its own; "document.created" is counted. When the
// window did not open, `opener` (when still there) reports it.
void open_new_untitled(ui::App& app, Opening opening, const ui::WeakEntity<Shell>& opener);

// A file opened from `shell`'s window: nothing when this window shows it, the window showing it
// brought forward, this window reused when pristine, else a new window. Failures are reported in
// `shell`.
void open_window_for(Shell& shell, const std::filesystem::path& path, ui::Window& window,
                     ui::Context<Shell>& cx);

}  // namespace penloft::app::shell
