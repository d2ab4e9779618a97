// The commands that belong to the program as a whole rather than to a window: the About
// window, the update check, the desktop's four window commands, quitting and the help links.
#pragma once

#include <string_view>

#include "ui/input/action.h"

namespace penloft::app {

#define PENLOFT_APP_ACTION(Type)                                           \
    struct Type : ui::ActionOf<Type> {                                     \
        static constexpr std::string_view kName = "penloft_app::" #Type;   \
        bool operator==(const Type&) const = default;                      \
    }

PENLOFT_APP_ACTION(About);
PENLOFT_APP_ACTION(CheckForUpdates);
PENLOFT_APP_ACTION(Hide);
PENLOFT_APP_ACTION(HideOthers);
PENLOFT_APP_ACTION(ShowAll);
PENLOFT_APP_ACTION(BringAllToFront);
PENLOFT_APP_ACTION(Quit);
PENLOFT_APP_ACTION(EmailUs);
PENLOFT_APP_ACTION(OpenDocs);

#undef PENLOFT_APP_ACTION

}  // namespace penloft::app
