#include "penloft/canvas/actions/chord_table.h"

#include <array>
#include <utility>

namespace penloft::canvas::actions {
namespace {

struct ChordRow {
    std::string_view chord;
    std::array<std::string_view, 2> here;  // unused places empty
};

constexpr ChordRow kChordRows[] = {
    {"cmd-g", {"ctrl-g", "f3"}},
    {"cmd-shift-g", {"ctrl-shift-g", "shift-f3"}},
    // Alt+F4 first, so that a hint, which shows the binding bound last, reads Ctrl+W.
    {"secondary-w", {"alt-f4", "secondary-w"}},
    {"alt-left", {"ctrl-left"}},
    {"alt-right", {"ctrl-right"}},
    {"cmd-up", {"ctrl-home"}},
    {"cmd-down", {"ctrl-end"}},
    {"alt-up", {"ctrl-up"}},
    {"alt-down", {"ctrl-down"}},
    {"cmd-backspace", {"ctrl-shift-backspace"}},
    {"cmd-delete", {"ctrl-shift-delete"}},
    {"alt-backspace", {"ctrl-backspace"}},
    {"alt-delete", {"ctrl-delete"}},
    {"cmd-shift-z", {"ctrl-shift-z", "ctrl-y"}},
    {"alt-shift-left", {"ctrl-shift-left"}},
    {"alt-shift-right", {"ctrl-shift-right"}},
    {"cmd-shift-up", {"ctrl-shift-home"}},
    {"cmd-shift-down", {"ctrl-shift-end"}},
    {"alt-shift-up", {"ctrl-shift-up"}},
    {"alt-shift-down", {"ctrl-shift-down"}},
    {"cmd-alt-k", {"ctrl-alt-k"}},
    {"cmd-alt-shift-k", {"ctrl-alt-shift-k"}},
    {"cmd-alt-shift-e", {"ctrl-alt-shift-e"}},
    {"cmd-alt-backspace", {"ctrl-alt-backspace"}},
    {"ctrl-space", {"ctrl-space"}},
    {"ctrl-cmd-0", {"ctrl-alt-0"}},
    {"ctrl-cmd-1", {"ctrl-alt-1"}},
    {"ctrl-cmd-2", {"ctrl-alt-2"}},
    {"ctrl-cmd-3", {"ctrl-alt-3"}},
    {"ctrl-cmd-4", {"ctrl-alt-4"}},
    {"ctrl-cmd-5", {"ctrl-alt-5"}},
    {"ctrl-cmd-6", {"ctrl-alt-6"}},
    {"ctrl-cmd-[", {"ctrl-alt-["}},
    {"ctrl-cmd-]", {"ctrl-alt-]"}},
    {"ctrl-cmd-s", {"ctrl-alt-s"}},
    {"ctrl-cmd-c", {"ctrl-alt-c"}},
    // Ctrl+H is Find and Replace here; the Emacs backspace on it below is dropped.
    {"cmd-alt-f", {"ctrl-h"}},
    // The Mac's line-start and line-end chords, its hiding and its Emacs keys have no form here.
    {"cmd-left", {}},
    {"cmd-right", {}},
    {"cmd-shift-left", {}},
    {"cmd-shift-right", {}},
    {"alt-escape", {}},
    {"cmd-h", {}},
    {"alt-cmd-h", {}},
    {"ctrl-a", {}},
    {"ctrl-e", {}},
    {"ctrl-f", {}},
    {"ctrl-b", {}},
    {"ctrl-n", {}},
    {"ctrl-p", {}},
    {"ctrl-k", {}},
    {"ctrl-d", {}},
    {"ctrl-h", {}},
};

}  // namespace

std::vector<std::string> platform_keystrokes(std::string_view chord) {
    for (const ChordRow& row : kChordRows) {
        if (row.chord != chord) continue;
        std::vector<std::string> here;
        for (const auto form : row.here) {
            if (!form.empty()) here.emplace_back(form);
        }
        return here;
    }
    return {std::string(chord)};
}

}  // namespace penloft::canvas::actions
