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

// Makes `data_folder`'s recovery folder the one windows keep their journals in, and claims what
// it holds from programs that are gone. Nothing without a data folder.
std::vector<shared::recovery::LeftBehind> take_up_recovery(
    const std::optional<std::filesystem::path>& data_folder, ui::App& app);

// A window on `recovered`, whose own journal takes over: the journals it was read from are
// removed once that one is on the device, and kept when it cannot be.
std::expected<shell::DocumentWindow, std::string> open_recovered(
    ui::App& app, shared::recovery::LeftBehind recovered, shell::Opening opening);

}  // namespace penloft::app::startup
