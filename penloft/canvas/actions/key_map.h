// The document view's default key bindings, in the key context "Penloft": caret moves,
// selection, deleting, breaks, clipboard, takes, comments, headings, marks and lists. Built once
// at start-up, on the main thread, and handed to whoever binds them.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input/key_binding.h"

namespace penloft::canvas::actions {

// The key context that the document view declares and every default binding names.
inline constexpr std::string_view kKeyContext = "Penloft";

// The application's chord table: a chord in the key maps' portable notation ("cmd-shift-z") to
// this platform's chords, in order ("ctrl-shift-z", "ctrl-y"); empty when it has none here.
using ChordTable = std::function<std::vector<std::string>(std::string_view chord)>;

// The bindings of the table's rows in order, each row through `chords`. A keystroke bound
// already keeps its earlier binding: a later row giving it again adds nothing.
std::vector<ui::KeyBinding> default_key_bindings(const ChordTable& chords);

}  // namespace penloft::canvas::actions
