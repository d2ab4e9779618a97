// The chord table: a chord of the key maps' portable notation ("cmd-g", "alt-left") to this
// platform's chords, in order; empty when the chord has no key here (the Mac's line-start,
// hiding and Emacs chords). The whole text is matched as written: a chord the table does not
// list, even one with its modifiers in another order, comes back as it is. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penloft::canvas::actions {

std::vector<std::string> platform_keystrokes(std::string_view chord);

}  // namespace penloft::canvas::actions
