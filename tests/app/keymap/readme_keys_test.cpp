// The README's table of keys is made from the key maps: when a binding changes, this test fails
// and prints the table as it must now read.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/keymap/key_maps.h"
#include "tests/data_folder.h"
#include "ui/input/key_context.h"

namespace penloft::app::keymap {
namespace PENLOFT_FILE_LOCAL {

// One line of the README's table. The views point at string literals, which last as long as the
// program, so rows can be kept without copying any text.
struct KeyRow {
    // Full registered names, in the order their keys appear in the first cell, with " / " between
    // them. The wording in the second cell has to follow the same order.
    std::vector<std::string_view> actions;
    // The key context the keys work in: "Penloft" for the page, "History" for the history pane.
    std::string_view context;
    std::string_view what;
    // Where a desktop commonly takes the same keys for itself; empty when none is known.
    std::string_view clash = "";
};

// The rows are built on the first call and shared after that. Their order is the order in the
// README, and only actions named here are looked at, so a newly bound action does not reach the
// table until it is given a row.
const std::vector<KeyRow>& rows() {
    static const std::vector<KeyRow> table{
        {{"penloft::Fork"}, "Penloft", "Add a take of the selected words, or of the take the cursor is in"},
        {{"penloft::CycleNext", "penloft::CyclePrevious"}, "Penloft", "Show the next / previous take",
         "workspace switching on many desktops"},
        {{"penloft::NextFork", "penloft::PreviousFork"}, "Penloft", "Go to the next / previous choice point",
         "workspace switching on many desktops"},
        {{"penloft::OpenAlternatives"}, "Penloft", "List the takes at the cursor to pick one",
         "input-method switching on some desktops"},
        {{"penloft::StackTakes"}, "Penloft", "Stack every take beside the page"},
        {{"penloft::Compare"}, "Penloft", "Compare the page with another take side by side"},
        {{"penloft::Collapse"}, "Penloft", "Settle: keep the take showing, delete the others"},
        {{"penloft::DeleteAlternative"}, "Penloft", "Delete the take showing",
         "ending the X session, where that key is turned on"},
        {{"penloft::AddComment"}, "Penloft", "Comment on the selected words"},
        {{"penloft::Undo", "penloft::Redo"}, "Penloft", "Undo / redo"},
        {{"penloft_app::Find", "penloft_app::FindAndReplace"}, "Penloft", "Find / find and replace"},
        {{"penloft_app::FindNext", "penloft_app::FindPrevious"}, "Penloft", "Next / previous match"},
        {{"penloft::ToggleStrong", "penloft::ToggleEmphasis"}, "Penloft", "Bold / italic"},
        {{"penloft::BulletedList", "penloft::NumberedList"}, "Penloft", "Bulleted / numbered list"},
        {{"penloft::RaiseHeading", "penloft::LowerHeading"}, "Penloft", "Heading level up / down"},
        {{"penloft_app::FocusOutline", "penloft_app::FocusPenloft", "penloft_app::FocusHistory",
          "penloft_app::FocusComments", "penloft_app::FocusExportAll"},
         "Penloft", "Go to the outline, page, history, comments, Export All"},
        {{"penloft_app::MarkerBack", "penloft_app::MarkerOn"}, "History", "History: step back / on"},
        {{"penloft_app::MarkerCheckpointBack", "penloft_app::MarkerCheckpointOn"}, "History",
         "History: previous / next checkpoint"},
        {{"penloft_app::Save", "penloft_app::SaveAs"}, "Penloft", "Save / save as"},
        {{"penloft_app::OpenApplicationMenu"}, "Penloft", "Open the menus from the keyboard"},
    };
    return table;
}

// A key as a table cell shows it: a bar would end the cell.
std::string cell(std::string_view key) {
    std::string text = "`";
    // A bar gets a backslash, so Ctrl+| is written as Ctrl+\| between the backticks. Both arms are
    // made strings so that the conditional has one type.
    for (const char c : key) text += c == '|' ? std::string("\\|") : std::string(1, c);
    return text + "`";
}

// Every keystroke sequence bound to `action` that works in `context`, in binding order.
std::vector<std::string> keys_of(std::string_view action, std::string_view context,
                                 const std::vector<ui::KeyBinding>& bindings) {
    const ui::KeyContext here{std::string(context)};
    // The span only points at the context above, so that has to stay alive through the loop.
    const std::span<const ui::KeyContext> path(&here, 1);
    std::vector<std::string> keys;
    for (const ui::KeyBinding& binding : bindings) {
        // Global bindings count in any context, which is how a row for Save can name "Penloft"
        // although its key has no context of its own. Unlike the hints, this keeps every match and
        // not just the one in force.
        if (binding.action().name() != action || !binding.context_depth(path)) continue;
        std::string shown;
        for (const ui::Keystroke& keystroke : binding.keystrokes()) {
            // The steps of a sequence are parted by a space, so ctrl-k followed by ctrl-o reads as
            // Ctrl+K Ctrl+O.
            if (!shown.empty()) shown += ' ';
            shown += keystroke.display();
        }
        // Two bindings that read the same are listed once, at the place of the first.
        if (std::ranges::find(keys, shown) == keys.end()) keys.push_back(std::move(shown));
    }
    return keys;
}

// The keys of one action are joined with " or " and the actions of a row with " / ". FindNext,
// bound to ctrl-g and then f3, gives `Ctrl+G` or `F3` before the slash and the keys of
// FindPrevious after it.
std::string table(const std::vector<ui::KeyBinding>& bindings) {
    std::string text = "| Keys | What they do | May clash with |\n|---|---|---|\n";
    for (const KeyRow& row : rows()) {
        std::string keys;
        for (const std::string_view action : row.actions) {
            std::string one;
            for (const std::string& key : keys_of(action, row.context, bindings)) {
                one += (one.empty() ? "" : " or ") + cell(key);
            }
            // Holds the place of an action without a key, so that the others in the row still line
            // up with their words.
            if (one.empty()) one = "(none)";
            keys += (keys.empty() ? "" : " / ") + one;
        }
        // An empty clash still gets its cell, with two spaces between the bars. The README is
        // compared character by character, so it needs the same spacing.
        text += "| " + keys + " | " + std::string(row.what) + " | " + std::string(row.clash) + " |\n";
    }
    return text;
}

std::string readme_block() {
    std::ifstream file(test_data_folder() / ".." / ".." / "README.md");
    std::stringstream all;
    // If the file can't be opened nothing is copied, the text stays empty, and the search below
    // ends in "(no keys block)".
    all << file.rdbuf();
    const std::string text = all.str();
    // The line break belongs to the marker, so the block starts right at the table's heading row.
    // The marker in the README must match this string exactly.
    const std::string begin = "<!-- keys: made from the key maps by tests/app/keymap/readme_keys_test.cpp -->\n";
    const std::string end = "<!-- keys end -->";
    const size_t from = text.find(begin);
    const size_t to = text.find(end);
    // The order is checked too, because the length below is an unsigned subtraction and would wrap
    // round if the end marker came first.
    if (from == std::string::npos || to == std::string::npos || to < from) return "(no keys block)";
    return text.substr(from + begin.size(), to - from - begin.size());
}

TEST(ReadmeKeysTest, TheReadmesKeyTableReadsAsTheKeyMapsBindThem) {
    const std::string expected = table(application_bindings());
    EXPECT_EQ(readme_block(), expected) << "README.md's key table must read:\n" << expected;
}

// A row reading "(none)" could be copied into the README and would then satisfy the comparison
// above. This test is what fails when a listed action loses its last key in its context, and it
// names the action.
TEST(ReadmeKeysTest, EveryActionOfTheTableHasAKey) {
    const auto bindings = application_bindings();
    for (const KeyRow& row : rows()) {
        for (const std::string_view action : row.actions) {
            EXPECT_FALSE(keys_of(action, row.context, bindings).empty()) << action;
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::keymap
