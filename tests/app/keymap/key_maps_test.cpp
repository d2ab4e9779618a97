/*
 * Checks the lists of key bindings that the application installs, in their exact order. Each
 * binding is turned into one line of text by described(), so a whole list can be compared at once
 * and a failure reads plainly. Order is part of the result: where two bindings of an action lie at
 * one depth, the key hints show the later one. The lists are checked singly first, then as the
 * parts of the full start-up list.
 */
#include "penloft/app/keymap/key_maps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/chord_table.h"

namespace penloft::app::keymap {
namespace PENLOFT_FILE_LOCAL {

using canvas::actions::platform_keystrokes;

// "context: keystroke action", the context "-" for a global binding.
std::string described(const ui::KeyBinding& binding) {
    // A predicate can't be printed here, so it is tried against each known context name in turn.
    // One that holds for none of them keeps "-", like a global binding, so a new context needs its
    // name in this list to be told apart.
    std::string context = "-";
    if (binding.predicate()) {
        for (const char* name :
             {"Outline", "History", "ExportAllList", "AppearanceChoice", "FindBar"}) {
            const ui::KeyContext path[] = {ui::KeyContext(name)};
            if (binding.predicate()->eval(path)) context = name;
        }
    }
    std::string keys;
    // The keystrokes of a sequence are run together with nothing between them; the lists compared
    // with written text below have one keystroke each.
    for (const ui::Keystroke& keystroke : binding.keystrokes()) keys += keystroke.canonical();
    return context + ": " + keys + " " + std::string(binding.action().name());
}

std::vector<std::string> described(const std::vector<ui::KeyBinding>& bindings) {
    std::vector<std::string> lines;
    for (const ui::KeyBinding& binding : bindings) lines.push_back(described(binding));
    return lines;
}

TEST(KeyMapsTest, GlobalKeysDropTheHidingChordsAndGiveCloseTwoKeys) {
    const std::vector<std::string> expected = {
        "-: ctrl-n penloft_app::NewPenloft",
        "-: ctrl-o penloft_app::Open",
        "-: ctrl-s penloft_app::Save",
        "-: ctrl-shift-s penloft_app::SaveAs",
        "-: alt-f4 penloft_app::CloseWindow",
        "-: ctrl-w penloft_app::CloseWindow",
        "-: ctrl-alt-c penloft_app::CopyMarkdown",
        "-: ctrl-m penloft_app::Minimize",
        "-: ctrl-q penloft_app::Quit",
        "-: ctrl-, penloft_settings::OpenSettings",
    };
    // CloseWindow comes twice, alt-f4 before ctrl-w, and that order is what makes ctrl-w the key
    // shown in hints.
    EXPECT_EQ(described(global_bindings(platform_keystrokes)), expected);
}

TEST(KeyMapsTest, WindowKeysComeInTheirStepsOrder) {
    const std::vector<std::string> expected = {
        // Pane focus.
        "-: ctrl-1 penloft_app::FocusOutline",
        "-: ctrl-2 penloft_app::FocusPenloft",
        "-: ctrl-3 penloft_app::FocusHistory",
        "-: ctrl-4 penloft_app::FocusComments",
        "-: ctrl-5 penloft_app::FocusExportAll",
        "Outline: escape penloft_app::FocusPenloft",
        // Application menu and find bar.
        "-: f10 penloft_app::OpenApplicationMenu",
        "-: ctrl-alt-s penloft_app::ToggleOutline",
        "-: ctrl-f penloft_app::Find",
        "-: ctrl-h penloft_app::FindAndReplace",
        "-: ctrl-g penloft_app::FindNext",
        "-: f3 penloft_app::FindNext",
        "-: ctrl-shift-g penloft_app::FindPrevious",
        "-: shift-f3 penloft_app::FindPrevious",
        "-: ctrl-e penloft_app::UseSelectionForFind",
        // Over the whole find bar.
        "FindBar: escape ui::Cancel",
        "FindBar: ctrl-z input::Undo",
        "FindBar: ctrl-shift-z input::Redo",
        // Outline rows.
        "Outline: up penloft_app::SelectUp",
        "Outline: down penloft_app::SelectDown",
        "Outline: left penloft_app::SelectLeft",
        "Outline: right penloft_app::SelectRight",
        "Outline: enter penloft_app::ActivateRow",
        "Outline: space penloft_app::ActivateInPlace",
        // History marker.
        "History: left penloft_app::MarkerBack",
        "History: right penloft_app::MarkerOn",
        "History: ctrl-left penloft_app::MarkerCheckpointBack",
        "History: ctrl-right penloft_app::MarkerCheckpointOn",
        "History: up penloft_app::MarkerUp",
        "History: down penloft_app::MarkerDown",
        "History: escape penloft_app::StopNaming",
        // Export-all list.
        "ExportAllList: up penloft_app::RowUp",
        "ExportAllList: down penloft_app::RowDown",
        "ExportAllList: space penloft_app::CheckRow",
        "ExportAllList: enter penloft_app::ShowRow",
    };
    EXPECT_EQ(described(shell_bindings(platform_keystrokes)), expected);
    // The history keys are entries 24 to 30 of the list above: 6 for pane focus, 9 for the menu
    // and finding, 3 for the find bar and 6 for outline rows come before them, and there are 7 of
    // their own. A line added or removed above or among them moves these two numbers.
    EXPECT_EQ(described(history_bindings(platform_keystrokes)),
              std::vector<std::string>(expected.begin() + 24, expected.begin() + 31));
}

TEST(KeyMapsTest, BuilderKeepsTheFirstBindingOfAKeystroke) {
    // The context given here goes on every binding the builder makes.
    KeymapBuilder builder(platform_keystrokes, "History");
    // The chord table turns this into ctrl-x, which is why the next call finds its keystroke taken
    // and adds nothing.
    builder.bind("secondary-x", Save{});
    builder.bind("ctrl-x", Quit{});  // the same keystroke here, another action
    builder.bind("cmd-h", Hide{});   // no key here
    // One chord gives two keys here, ctrl-shift-z and ctrl-y. The second is then taken, so
    // Minimize below gets no binding, and five calls leave three lines.
    builder.bind("cmd-shift-z", Zoom{});
    builder.bind("ctrl-y", Minimize{});
    EXPECT_EQ(described(std::move(builder).finish()),
              (std::vector<std::string>{"History: ctrl-x penloft_app::Save",
                                        "History: ctrl-shift-z penloft_app::Zoom",
                                        "History: ctrl-y penloft_app::Zoom"}));
}

TEST(KeyMapsTest, StartUpBindsTheViewsKeysFirstAndTheAppearanceChoiceAsWritten) {
    const auto all = described(application_bindings());
    const auto global = described(global_bindings(platform_keystrokes));
    const auto shell = described(shell_bindings(platform_keystrokes));
    // The sizes are unsigned, so without this check a short list would make the subtraction below
    // wrap round to a huge number. It also asks for at least one key of the view's own.
    ASSERT_GT(all.size(), global.size() + shell.size());
    const size_t view_keys = all.size() - global.size() - shell.size();
    // The list is read as three runs: the view's keys, then the global ones, then the shell's.
    // With 10 global and 35 shell bindings, the last 45 entries are pinned exactly, and the view's
    // keys are whatever stands before them.
    EXPECT_EQ(std::vector<std::string>(all.begin() + view_keys, all.end() - shell.size()), global);
    EXPECT_EQ(std::vector<std::string>(all.end() - shell.size(), all.end()), shell);
    EXPECT_EQ(described(application_bindings()), all);  // a second call gives the same list
    // These take no chord table, so left and right come out just as they were written.
    EXPECT_EQ(described(appearance_choice_bindings()),
              (std::vector<std::string>{
                  "AppearanceChoice: left penloft_settings::PreviousAppearance",
                  "AppearanceChoice: right penloft_settings::NextAppearance"}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::keymap
