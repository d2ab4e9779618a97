// Broken invariants of the framework's callers (updating an entity inside its own update, a
// handle used after its app is gone) end the process with their fixed sentence.
#pragma once

#include <string_view>

namespace ui {

[[noreturn]] void fatal(std::string_view message);

}  // namespace ui
