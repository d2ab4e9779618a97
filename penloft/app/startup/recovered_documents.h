// Documents that a program left behind in its recovery journals when it stopped without closing
// them, offered back at start-up: each opens in a window of its own as it was, with its history,
// marked as unsaved and with the notice "Recovered: …". Main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/shared/recovery/left_behind.h"

namespace penloft::app::startup {

// Makes `folder` the one windows keep their recovery journals in, and claims what it holds
// from programs that are gone. Nothing without a folder.
std::vector<shared::recovery::LeftBehind> take_up_recovery(
    const std::optional<std::filesystem::path>& folder, ui::App& app);

// Which of `recovered` the first window shows in place of the document start-up would open: the
// first when no file was named; else the one of the named file (its file, or the file it was
// imported from), so that the file does not open a second time without the changes; none
// when no such one was left behind.
std::optional<size_t> recovered_in_place_of(const std::vector<shared::recovery::LeftBehind>& recovered,
                                            const std::optional<std::filesystem::path>& named);

// A window on `recovered`, whose own journal takes over: the journals it was read from are
// removed once that one is on the device, and kept when it cannot be.
std::expected<shell::DocumentWindow, std::string> open_recovered(
    ui::App& app, shared::recovery::LeftBehind recovered, shell::Opening opening);

}  // namespace penloft::app::startup
