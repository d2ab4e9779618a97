// The application's chord table as far as the document view's key map reaches, for tests that
// bind the view's keys without the application.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace penloft::canvas::testing {

// The application's chord table as far as the document view's rows reach: listed chords give
// their texts (none, one or two), the rest come back as they are.
inline std::vector<std::string> chords_here(std::string_view chord) {
    static const std::map<std::string, std::vector<std::string>, std::less<>> listed = {
        {"alt-left", {"ctrl-left"}},
        {"alt-right", {"ctrl-right"}},
        {"cmd-left", {}},
        {"cmd-right", {}},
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
        {"cmd-shift-left", {}},
        {"cmd-shift-right", {}},
        {"cmd-shift-up", {"ctrl-shift-home"}},
        {"cmd-shift-down", {"ctrl-shift-end"}},
        {"alt-shift-up", {"ctrl-shift-up"}},
        {"alt-shift-down", {"ctrl-shift-down"}},
        {"cmd-alt-k", {"ctrl-alt-k"}},
        {"cmd-alt-shift-k", {"ctrl-alt-shift-k"}},
        {"cmd-alt-shift-e", {"ctrl-alt-shift-e"}},
        {"cmd-alt-backspace", {"ctrl-alt-backspace"}},
        {"alt-escape", {}},
        {"ctrl-cmd-0", {"ctrl-alt-0"}},
        {"ctrl-cmd-1", {"ctrl-alt-1"}},
        {"ctrl-cmd-2", {"ctrl-alt-2"}},
        {"ctrl-cmd-3", {"ctrl-alt-3"}},
        {"ctrl-cmd-4", {"ctrl-alt-4"}},
        {"ctrl-cmd-5", {"ctrl-alt-5"}},
        {"ctrl-cmd-6", {"ctrl-alt-6"}},
        {"ctrl-cmd-[", {"ctrl-alt-["}},
        {"ctrl-cmd-]", {"ctrl-alt-]"}},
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
    const auto found = listed.find(chord);
    if (found != listed.end()) return found->second;
    return {std::string(chord)};
}

}  // namespace penloft::canvas::testing
