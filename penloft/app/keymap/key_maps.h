// The application's key maps beside the document view's: the global one (no key context), and
// the window and pane one, which takes in the history pane's. Chords are written in the portable
// notation and pass through a chord table unless bound as written. Each call builds a fresh list
// of fixed rows; start-up binds them once, on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/canvas/actions/key_map.h"
#include "ui/input/action.h"
#include "ui/input/key_binding.h"

namespace penloft::app::keymap {

using ChordTable = canvas::actions::ChordTable;

// Binds chords through `chords`, every binding in one key context (or none). A keystroke bound
// already keeps its earlier binding, whatever the action: the later one is dropped.
class KeymapBuilder {
public:
    KeymapBuilder(ChordTable chords, std::optional<std::string_view> context);

    // Adds one binding per chord that the table gives for `chord`: none when it gives none.
    void bind(std::string_view chord, const ui::Action& action);
    std::vector<ui::KeyBinding> finish() &&;

private:
    ChordTable chords_;
    std::optional<std::string> context_;
    std::vector<ui::KeyBinding> bindings_;
};

std::vector<ui::KeyBinding> global_bindings(const ChordTable& chords);
// Pane focus, Escape out of the outline, the application menu and find bar, the outline's keys,
// the history pane's and the export-all list's, in that order.
std::vector<ui::KeyBinding> shell_bindings(const ChordTable& chords);
// The history pane's keys, in its key context "History".
std::vector<ui::KeyBinding> history_bindings(const ChordTable& chords);

// What start-up binds in one call: the document view's, the global and the window's key maps,
// in that order, all through the platform chord table.
std::vector<ui::KeyBinding> application_bindings();
// The appearance choice's Left and Right, bound as written after everything else.
std::vector<ui::KeyBinding> appearance_choice_bindings();

}  // namespace penloft::app::keymap
