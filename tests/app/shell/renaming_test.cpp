// Renaming from the title bar's name field: the refusals with their texts, the file moving on
// disk, the saved view state and the other windows following.
#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/view_state/store.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using shared::document::OpenDocument;

// Renames documents through the title bar's field and checks that the title, the path, the file on
// disk, the window title and the saved view state agree afterwards. Most tests save a document
// into a temporary folder and commit a name through a helper that works on the field directly; two
// send real keys and presses to the drawn window instead. A refusal has to leave everything but
// the notice as it was, and a success has to reach the other windows on the same document.
class RenamingTest : public ShellTest {
protected:
    // A window on a file of `file_name` in the folder, saved once.
    shell::DocumentWindow saved_as(const std::string& file_name) {
        const auto entry = open_untitled();
        type(entry, "Kept words.");
        with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
            ASSERT_TRUE(shell.save_to_path(folder_ / file_name, cx));
        });
        return entry;
    }
    // Opens the field, types `name` over the title and presses Enter in the field; what went to
    // standard error.
    std::string rename(const shell::DocumentWindow& entry, const std::string& name) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.begin_rename(window, cx); });
        // Copied out of the field, because Enter closes the field while this handle is still
        // needed.
        const auto field = shell_of(entry).name_field()->input;
        ::testing::internal::CaptureStderr();
        field.update(app(), [&](ui::InputState& input, ui::Context<ui::InputState>& cx) {
            // No range is given, so the name goes over the selection, which covers the whole title
            // when the field opens.
            input.replace(std::nullopt, name, cx);
        });
        field.update(app(), [](ui::InputState& input, ui::Context<ui::InputState>& cx) {
            input.enter(cx);
        });
        // Runs what Enter set going while standard error is still being captured, so a refusal
        // reaches the returned text.
        run_events();
        return ::testing::internal::GetCapturedStderr();
    }
    std::string notice(const shell::DocumentWindow& entry) {
        return shell_of(entry).notice().value_or("(none)");
    }
    TempFolder folder_;
};

TEST_F(RenamingTest, TheFieldOpensOnceWithTheWholeTitleSelected) {
    const auto entry = saved_as("Story.penloft");
    // The second call finds the field already open and must not disturb it.
    for (int open = 0; open < 2; ++open) {
        with_shell(entry, [](shell::Shell& shell, ui::Window& window,
                             ui::Context<shell::Shell>& cx) { shell.begin_rename(window, cx); });
    }
    const auto& field = shell_of(entry).name_field();
    ASSERT_TRUE(field.has_value());
    const ui::InputState& input = field->input.read(app());
    EXPECT_EQ(input.text(), "Story");
    // The title leaves out the suffix, so the selection covers the 5 bytes of "Story" and nothing
    // of ".penloft".
    EXPECT_EQ(input.selection(), (ui::ByteRange{0, 5}));
    EXPECT_TRUE(input.focus_handle().is_focused(window_of(entry).focus()));
    // Typing renames nothing; Escape closes the field as it was.
    field->input.update(app(), [](ui::InputState& state, ui::Context<ui::InputState>& cx) {
        state.replace(std::nullopt, "Other", cx);
    });
    run_events();
    EXPECT_TRUE(fs::exists(folder_ / "Story.penloft"));
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        // Cancelling drops "Other" without renaming: the file keeps its name.
        shell.cancel_rename(window, cx);
    });
    EXPECT_FALSE(shell_of(entry).name_field().has_value());
    EXPECT_TRUE(fs::exists(folder_ / "Story.penloft"));
}

TEST_F(RenamingTest, EnterMovesTheFileKeepingItsSuffixAndGivesTheKeyboardBack) {
    struct Case {
        std::string file;
        std::string typed;
        std::string moved_to;
    };
    // The typed name replaces the title only, and the whole suffix stays: "Chapter.penloft.json"
    // with "Part" typed becomes "Part.penloft.json". Spaces around the name are dropped, so "
    // Tale  " becomes "Tale.penloft".
    const std::vector<Case> cases = {
        {"Story.penloft", "  Tale  ", "Tale.penloft"},
        {"Chapter.penloft.json", "Part", "Part.penloft.json"},
        // Letter case alone is no clash with the file itself.
        {"case.penloft", "Case", "Case.penloft"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto entry = saved_as(c.file);
        // An empty result means that nothing went to standard error, where a refusal would have
        // written its message.
        EXPECT_EQ(rename(entry, c.typed), "");
        EXPECT_FALSE(shell_of(entry).name_field().has_value());
        EXPECT_EQ(shell_of(entry).document().path(), folder_ / c.moved_to);
        EXPECT_EQ(reopened_text(folder_ / c.moved_to), "Kept words.");
        EXPECT_FALSE(fs::exists(folder_ / c.file));
        EXPECT_EQ(title_of(entry), c.moved_to + " — Penloft");
        // Once the field is gone the focus has to be in the document, or the writer's next keys
        // would go nowhere useful.
        EXPECT_TRUE(shell_of(entry).document_view().read(app()).focus_handle().is_focused(
            window_of(entry).focus()));
        fs::remove(folder_ / c.moved_to);
    }
}

// The field is drawn in the title bar, so typed keys reach it and Enter commits it instead of
// going on to the document.
TEST_F(RenamingTest, KeysTypedAfterRenameGoToTheDrawnField) {
    const auto entry = saved_as("Story.penloft");
    (void)window_of(entry).dispatch_action(Rename{});
    // The field has to be part of a drawn frame before keystrokes can be routed to it.
    window_of(entry).draw();
    for (std::string key : {"D", "u", "s", "k", "enter"}) {
        ui::Keystroke keystroke = *ui::Keystroke::parse(key);
        // Only the one-letter entries carry a character to insert. "enter" has five letters, so it
        // stays a plain key press and commits the field.
        if (key.size() == 1) keystroke.key_char = key;
        (void)window_of(entry).dispatch_keystroke(keystroke);
    }
    run_events();
    EXPECT_FALSE(shell_of(entry).name_field().has_value());
    EXPECT_EQ(shell_of(entry).document().title(), "Dusk");
    EXPECT_TRUE(fs::exists(folder_ / "Dusk.penloft"));
    // The typed letters went to the field alone; none of them slipped into the text.
    EXPECT_EQ(text_of(shell_of(entry).document_view().read(app()).session().document()),
              "Kept words.");
}

// Through the drawn field: Escape drops it and the page has the keys again; a press anywhere
// else commits it, so no field is left open that a later Rename would keep.
TEST_F(RenamingTest, EscapeDropsTheDrawnFieldAndAPressElsewhereCommitsIt) {
    const auto entry = saved_as("Story.penloft");
    const auto type_in_field = [&](std::string_view keys) {
        (void)window_of(entry).dispatch_action(Rename{});
        // Draws the field that the action has just opened, so the keys that follow find it.
        window_of(entry).draw();
        for (const char key : keys) {
            ui::Keystroke keystroke = *ui::Keystroke::parse(std::string(1, key));
            keystroke.key_char = std::string(1, key);
            (void)window_of(entry).dispatch_keystroke(keystroke);
        }
        // Draws again with the typed text in place, so the Escape or the press that follows meets
        // the field as the writer would see it.
        window_of(entry).draw();
    };
    const auto document_has_keyboard = [&] {
        return shell_of(entry).document_view().read(app()).focus_handle().is_focused(
            window_of(entry).focus());
    };

    type_in_field("Dusk");
    (void)window_of(entry).dispatch_keystroke(*ui::Keystroke::parse("escape"));
    run_events();
    EXPECT_FALSE(shell_of(entry).name_field().has_value());
    EXPECT_EQ(shell_of(entry).document().title(), "Story");
    EXPECT_TRUE(document_has_keyboard());

    // Escape left the title at "Story", so this round starts from the original name and ends in a
    // commit.
    type_in_field("Dawn");
    const ui::Point elsewhere{400, 300};
    // A full click, down and up, at a point outside the title bar.
    window_of(entry).dispatch_input(ui::MouseDown{
        .button = ui::MouseButton::left, .position = elsewhere, .modifiers = {}, .click_count = 1});
    window_of(entry).dispatch_input(ui::MouseUp{
        .button = ui::MouseButton::left, .position = elsewhere, .modifiers = {}, .click_count = 1});
    run_events();
    EXPECT_FALSE(shell_of(entry).name_field().has_value());
    EXPECT_EQ(shell_of(entry).document().title(), "Dawn");
    EXPECT_TRUE(fs::exists(folder_ / "Dawn.penloft"));
    EXPECT_EQ(text_of(shell_of(entry).document_view().read(app()).session().document()),
              "Kept words.");
}

TEST_F(RenamingTest, RefusalsAreShownAndChangeNothing) {
    const auto taken = saved_as("Taken.penloft");
    const auto entry = saved_as("Story.penloft");
    // 300 letters plus ".penloft" make 308 bytes, above the 255 that common file systems allow for
    // one name, so the refusal comes from the system and its text is part of the message.
    const std::string too_long(300, 'n');
    struct Case {
        std::string typed;
        std::string message;
    };
    // Each message names the first thing wrong: "a:b/c" is refused for the colon, which comes
    // before the slash. The name with a zero character passes its length of 3, because a string
    // built from the bare literal would end after "a".
    const std::vector<Case> cases = {
        {"   ", "a penloft needs a name"},
        {"a:b/c", "a penloft's name cannot contain :"},
        {"a/b", "a penloft's name cannot contain /"},
        {std::string("a\0b", 3), "a penloft's name cannot contain U+0000"},
        {"..", ".. cannot name a penloft"},
        {"Taken", "Taken.penloft is already in this folder"},
        {too_long, "could not rename to " + too_long + ".penloft: File name too long"},
    };
    // The cases share one window, so each also relies on the refusal before it having left the
    // name and the path alone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(rename(entry, c.typed), "penloft: " + c.message + "\n");
        EXPECT_EQ(notice(entry), c.message);
        // The notice is marked as a problem, and the field closes even though the name was
        // refused.
        EXPECT_FALSE(shell_of(entry).notice_is_good());
        EXPECT_FALSE(shell_of(entry).name_field().has_value());
        EXPECT_EQ(shell_of(entry).document().path(), folder_ / "Story.penloft");
        EXPECT_EQ(title_of(entry), "Story.penloft — Penloft");
    }
    // The clash with the existing file must not have overwritten it or renamed the window that
    // holds it.
    EXPECT_EQ(reopened_text(folder_ / "Taken.penloft"), "Kept words.");
    EXPECT_EQ(title_of(taken), "Taken.penloft — Penloft");
}

TEST_F(RenamingTest, TheSameTitleLeavesTheNoticeAndASuccessClearsIt) {
    const auto entry = saved_as("Story.penloft");
    (void)rename(entry, "a:b");
    // Without its outer spaces this is the current title, so there is nothing to rename and the
    // earlier refusal stays on show.
    EXPECT_EQ(rename(entry, " Story "), "");
    EXPECT_EQ(notice(entry), "a penloft's name cannot contain :");
    // A rename that really happens clears the old notice.
    EXPECT_EQ(rename(entry, "Tale"), "");
    EXPECT_EQ(notice(entry), "(none)");
}

TEST_F(RenamingTest, AnUntitledDocumentIsNamedWithoutTouchingTheDisk) {
    const auto entry = open_untitled();
    EXPECT_EQ(rename(entry, "Notes"), "");
    EXPECT_FALSE(shell_of(entry).document().path().has_value());
    // Without a file the window title carries no suffix; the suffix appears only in the name
    // suggested for a first save.
    EXPECT_EQ(title_of(entry), "Notes — Penloft");
    EXPECT_EQ(shell_of(entry).document().suggested_file_name(), "Notes.penloft");
}

TEST_F(RenamingTest, TheOtherWindowOnTheDocumentShowsTheNewName) {
    const auto first = saved_as("Story.penloft");
    with_shell(first, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.open_another_window(cx);
    });
    run_events();
    // The newest window is last in the list. It has to be picked before the unrelated document is
    // opened below, which would otherwise take that place.
    const auto second = shell::DocumentWindows::open(app()).back();
    // Had no second window opened, the last entry would be the first window itself and the test
    // would prove nothing.
    ASSERT_NE(second.window, first.window);
    const auto unrelated = saved_as("Other.penloft");

    EXPECT_EQ(rename(first, "Tale"), "");
    EXPECT_EQ(title_of(second), "Tale.penloft — Penloft");
    EXPECT_EQ(shell_of(second).document().path(), folder_ / "Tale.penloft");
    // A window on a different document must not pick up the new name.
    EXPECT_EQ(title_of(unrelated), "Other.penloft — Penloft");
}

TEST_F(RenamingTest, TheSavedViewStateFollowsAKeyMadeFromThePath) {
    // A root id that is no ULID keys the view state by the file's path.
    const fs::path path = folder_ / "Loose.penloft.json";
    write_file(path, R"({"format": "penloft", "version": 1, "structure": {"type": "seq",
        "id": "root", "children": [{"type": "text", "id": "t1", "content": "Hi"}]}})");
    app().set_global(view_state::Store(std::nullopt, {}));
    // Stored under the path before the document opens. The height of 310 is what has to turn up
    // under the new key.
    view_state::save(path.string(), view_state::Record{.pane_height = 310.0f, .kept = {}}, app());
    auto opened = OpenDocument::open(path);
    ASSERT_TRUE(opened.has_value());
    const auto entry = open_window(std::move(*opened));

    EXPECT_EQ(rename(entry, "Tight"), "");
    const fs::path moved = folder_ / "Tight.penloft.json";
    // The key follows the path, suffix included: "Loose.penloft.json" gives way to
    // "Tight.penloft.json".
    EXPECT_EQ(shell_of(entry).document().view_key(), moved.string());
    EXPECT_EQ(view_state::get(moved.string(), app()).pane_height, 310.0f);
    // The old entry stays for whoever still holds that key.
    EXPECT_EQ(view_state::get(path.string(), app()).pane_height, 310.0f);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
