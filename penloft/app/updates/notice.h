// The status bar's update notice as a model: which text it shows for the updater's status and
// whether it offers Restart or Dismiss, and what those two buttons do. The window chrome draws
// it. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "penloft/app/updates/status.h"
#include "ui/core/app.h"

namespace penloft::app::updates {

enum class NoticeKind : uint8_t { Text, Restart, Dismissable };

struct UpdateNotice {
    std::string text;
    NoticeKind kind;
    bool operator==(const UpdateNotice&) const = default;
};

std::optional<UpdateNotice> update_notice(const UpdateStatus& status, bool asked);
// The notice of the application's updater; none without one.
std::optional<UpdateNotice> update_notice(ui::App& app);

// Restart: when the updater is Ready, records its installed program as the one the platform
// starts after quitting and answers true: the shell then counts update.restarted and closes the
// windows through their prompts, as Quit does. False, doing nothing, otherwise.
bool restart_clicked(ui::App& app);
// Dismiss: withdraws a notice that shows because the user asked.
void dismiss_clicked(ui::App& app);

}  // namespace penloft::app::updates
