// The updater's notice in the status bar: its text, a Restart button once an update is ready,
// or the text with a Dismiss button after a check or download the writer asked for failed.
#pragma once

#include <optional>

#include "penloft/app/updates/notice.h"
#include "ui/element/element.h"

namespace penloft::app::shell::status_bar {

// "update-notice" for `notice`; none without one.
std::optional<ui::AnyElement> update_notice_element(
    const std::optional<updates::UpdateNotice>& notice);

// Restart: with an update ready, marks the coming quit as a restart and closes the windows
// through their prompts, as Quit does.
void restart_clicked(ui::App& app);

}  // namespace penloft::app::shell::status_bar
