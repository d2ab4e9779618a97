// The handlers of the program's own commands, registered once at start-up on the application,
// outermost of every dispatch. Main thread only.
#pragma once

#include <string_view>

namespace ui {
class App;
}

namespace penloft::app::platform {

// Where the feedback mail goes and where the documentation lives.
inline constexpr std::string_view kFeedbackMail =
    "mailto:feedback@penloft.app?subject=%5BPenloft%5D%20Feedback";
inline constexpr std::string_view kDocsPage = "https://penloft.app/docs";

// About shows the About window in the active window, else the last one opened; Check for
// Updates asks the updater, when there is one; Hide minimises this program's windows and Bring
// All to Front raises them, while Hide Others and Show All have nothing to do on this desktop;
// Quit closes the windows one after the other through their prompts, then quits (or restarts when
// a restart waits); the help links open in the desktop's programs for them.
void register_app_commands(ui::App& app);

}  // namespace penloft::app::platform
