// The chord table: a chord of the key maps' portable notation ("cmd-shift-z", "alt-left") to this
// platform's chords, in order; empty when the chord has no form here (the Mac's line-start and
// Emacs chords). A chord the table does not list comes back as it is. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penloft::app::startup {

std::vector<std::string> platform_keystrokes(std::string_view chord);

}  // namespace penloft::app::startup
