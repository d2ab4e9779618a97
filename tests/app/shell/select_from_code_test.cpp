// Select Takes from Code: the texts the sheet says, the check of pasted text against a window's
// history, the sheet as drawn, and the found takes put in use.
#include "penloft/app/shell/select_from_code.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "../support/temp_folder.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/shared/fixture/nodes.h"
#include "shell_fixture.h"
#include "ui/kit/actions.h"
#include "ui/kit/dialog.h"
#include "ui/kit/input_actions.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

namespace sfc = shell::select_from_code;
using core::versions::Code;
using core::versions::CodeError;

// Local time is the zone TZ names; each test picks one and the old one comes back after.
class LocalZone {
public:
    // Changes the zone for the whole process, so two of these must be nested, never interleaved.
    // The old value is copied into a string because the pointer from getenv may not survive
    // setenv.
    explicit LocalZone(const char* zone) {
        if (const char* was = std::getenv("TZ")) before_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Tells an unset TZ from one that was set, and restores whichever it was. tzset makes the C
    // library take up the change.
    ~LocalZone() {
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Empty when TZ was not set at all.
    std::optional<std::string> before_;
};

// 2025-10-08 11:46:28.466 UTC, the millisecond of the example code.
constexpr uint64_t kExample = 0x0199c3a4e7f2;

TEST(CodeTexts, TimesAreShownInLocalTime) {
    struct Case {
        const char* zone;
        uint64_t millisecond;
        std::string label;
        std::string precise;
    };
    // A TZ offset counts westwards, so "XYZ-2" is two hours ahead of UTC. 22 * 3600 * 1000 + 7 is
    // 22:00:00.007 on 1 January in UTC, which becomes 00:00:00.007 on 2 January there. The short
    // label cuts the seconds off instead of rounding.
    const std::vector<Case> cases = {
        {"UTC0", 0, "1 Jan, 00:00", "1 Jan, 00:00:00.000"},
        {"UTC0", kExample, "8 Oct, 11:46", "8 Oct, 11:46:28.466"},
        // Two hours east of UTC, and a day on.
        {"XYZ-2", 22 * 3600 * 1000 + 7, "2 Jan, 00:00", "2 Jan, 00:00:00.007"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Built inside the loop, so each case's zone is undone before the next one is set.
        LocalZone zone(c.zone);
        EXPECT_EQ(sfc::time_label(c.millisecond), c.label);
        EXPECT_EQ(sfc::precise_time_label(c.millisecond), c.precise);
    }
}

TEST(CodeTexts, EachReasonACodeNamesNothingHasItsText) {
    LocalZone zone("UTC0");
    // The times in the texts come from this code, not from the error. Its number, 31, appears in
    // none of them.
    const Code code{kExample, 31};
    struct Case {
        CodeError error;
        std::string text;
    };
    // The cases cover the wording that depends on a count: "1 version" against "versions", commas
    // between thousands, and "Two steps" in words against "3 steps" in digits. Steps that share a
    // moment are told with the precise time, the others with the short label. For Ambiguous only
    // the number of ids matters here, so empty ids will do. A Document error passes on the core
    // message unchanged.
    const std::vector<Case> cases = {
        {{CodeError::NoStep{}},
         "This penloft\u2019s history has no step from 8 Oct, 11:46. The file may come from "
         "another penloft, from a copy saved without its history, or from a step that has been "
         "trimmed."},
        {{CodeError::Trimmed{}},
         "This penloft\u2019s history was trimmed, and the version of 8 Oct, 11:46 is no longer "
         "kept."},
        {{CodeError::TooLarge{1}},
         "The penloft had 1 version at 8 Oct, 11:46, and this code names a later one."},
        {{CodeError::TooLarge{1024}},
         "The penloft had 1,024 versions at 8 Oct, 11:46, and this code names a later one."},
        {{CodeError::TooLarge{mpz_class("1234567890123")}},
         "The penloft had 1,234,567,890,123 versions at 8 Oct, 11:46, and this code names a "
         "later one."},
        {{CodeError::Ambiguous{{core::Ulid{}, core::Ulid{}}}},
         "Two steps in this penloft\u2019s history share 8 Oct, 11:46:28.466, and the code fits "
         "each of them."},
        {{CodeError::Ambiguous{{core::Ulid{}, core::Ulid{}, core::Ulid{}}}},
         "3 steps in this penloft\u2019s history share 8 Oct, 11:46:28.466, and the code fits "
         "each of them."},
        {{CodeError::Document{core::Error::Unreachable{}}},
         core::Error(core::Error::Unreachable{}).message()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sfc::problem_text(c.error, code), c.text);
    }
}

// Opens a window on one choice point with three takes and keeps the ids needed to build codes for
// it. Call open_takes first: code_for reads alt_ and takes_, where index 0 is x, 1 is y and 2 is
// z.
class SelectFromCodeTest : public ShellTest {
protected:
    // Fixes the zone so that time labels do not depend on the machine running the test.
    SelectFromCodeTest() : zone_("UTC0") {}

    // "a x b" with the choice point of x, y and z, in a window.
    shell::DocumentWindow open_takes() {
        core::DocNode choice = shared::fixture::alt({"x", "y", "z"});
        // The ids are read here because choice is moved into the document below.
        alt_ = choice.id();
        for (const core::DocNode& take : *choice.children()) takes_.push_back(take.id());
        auto document = shared::fixture::document_of(
            {shared::fixture::text("a "), std::move(choice), shared::fixture::text(" b")});
        return open_window(shared::document::OpenDocument::from_document(std::move(document), 1));
    }
    // The code of the window's first step with take `index` in use.
    std::string code_for(const shell::DocumentWindow& entry, size_t index) {
        // Needs a history with at least one step.
        const core::Step& step = shell_of(entry).history().steps().front();
        const auto shape = core::versions::shape(
            shell_of(entry).document_view().read(app()).session().document().root);
        // Turns the chosen take into its version number within the shape of the document. The
        // shape is taken from the document as it stands now, so build codes before changing its
        // choice points.
        const auto number = core::versions::number_of(*shape, {{alt_, takes_[index]}});
        // The upper half of a ULID starts with its 48-bit millisecond time, followed by 16 random
        // bits. Shifting those 16 out leaves the time that the code carries.
        return Code{step.id.hi >> 16, *number}.to_string();
    }
    // Checks against the window's present session and history, so the answer can differ after an
    // edit.
    sfc::Said check(const shell::DocumentWindow& entry, std::string_view text) {
        const shell::Shell& shell = shell_of(entry);
        return sfc::check(text, shell.document_view().read(app()).session(), shell.history());
    }
    std::string text(const shell::DocumentWindow& entry) {
        return text_of(shell_of(entry).document_view().read(app()).session().document());
    }
    // The prefix keeps the kinds apart, so a problem that happened to use a finding's words would
    // still fail a comparison.
    std::string said_text(const sfc::Said& said) {
        if (const auto* finding = std::get_if<sfc::Finding>(&said)) return "finding: " + finding->text;
        if (const auto* problem = std::get_if<sfc::Problem>(&said)) return "problem: " + problem->text;
        return "nothing";
    }

    LocalZone zone_;
    core::Ulid alt_;
    std::vector<core::Ulid> takes_;
};

TEST_F(SelectFromCodeTest, PastedTextIsCheckedAgainstTheWindowsHistory) {
    const auto entry = open_takes();
    const std::string code = code_for(entry, 1);
    // The same time that code_for puts in the code, so the expected labels follow the real history
    // and not a fixed date.
    const uint64_t millisecond = shell_of(entry).history().steps().front().id.hi >> 16;
    const std::string time = sfc::time_label(millisecond);
    const std::string found = "finding: Version of " + time + " \u00b7 1 choice point";
    const std::string no_code = "problem: " + std::string(sfc::kNoCode);
    struct Case {
        std::string text;
        std::string said;
    };
    // Blank text, the em space included, says nothing, while text without a code is a problem. A
    // code is found inside file names, with Windows or Unix folders before it and one or two
    // extensions after it. One millisecond later there is no step to name. Three takes give the
    // numbers 0, 1 and 2, so 3 is the first that is too large.
    const std::vector<Case> cases = {
        {"", "nothing"},
        {" \t ", "nothing"},
        {"\u2003\n", "nothing"},
        {"junk", no_code},
        {code, found},
        {"  Story " + code + ".docx\n", found},
        {"C:\\Users\\ann\\Story " + code + ".docx", found},
        {"/home/ann/Story " + code + ".docx", found},
        {"Story " + code + ".penloft.json", found},
        // A thirteenth hexadecimal digit before the twelve makes no code.
        {"f" + code, no_code},
        {Code{millisecond + 1, 0}.to_string(),
         "problem: This penloft\u2019s history has no step from " +
             sfc::time_label(millisecond + 1) +
             ". The file may come from another penloft, from a copy saved without its history, "
             "or from a step that has been trimmed."},
        {Code{millisecond, 3}.to_string(),
         "problem: The penloft had 3 versions at " + time + ", and this code names a later one."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(said_text(check(entry, c.text)), c.said);
    }
}

TEST_F(SelectFromCodeTest, SelectingPutsTheTakesInUseAndWritesTheFileOnce) {
    TempFolder folder;
    const auto entry = open_takes();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        // Gives the document a file of its own, so that selecting takes has somewhere to write.
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    // Take 2 is z. The sheet gets the result of the check along with the text, and a weak handle
    // to the Shell.
    const auto sheet = sfc::make_sheet(code_for(entry, 2), check(entry, code_for(entry, 2)),
                                       entry.shell.downgrade(), app());
    const size_t steps_before = shell_of(entry).history().steps().size();
    // With the file gone, finding it again below shows that confirming wrote it; the earlier save
    // cannot be mistaken for the new one.
    std::filesystem::remove(folder / "story.penloft");
    // Starts as false, so the true expected below has to come from confirm.
    bool closes = false;
    (void)app().update_window(entry.window, [&](ui::Window& window, ui::App& cx) {
        closes = sfc::confirm(sheet, window, cx);
    });
    run_events();
    EXPECT_TRUE(closes);
    EXPECT_EQ(text(entry), "a z b");
    EXPECT_EQ(reopened_text(folder / "story.penloft"), "a z b");
    const auto& view = shell_of(entry).document_view().read(app());
    // Selecting also takes the reader to the start of the document and gives it the keyboard
    // focus.
    EXPECT_EQ(view.document_offset(), 0u);
    EXPECT_TRUE(view.focus_handle().is_focused(window_of(entry).focus()));
    // The selection is recorded as a step of its own at the end of the history, and the count must
    // have grown since before the confirm.
    EXPECT_EQ(shell_of(entry).history().steps().back().kind, core::StepKind::Switch);
    EXPECT_GT(shell_of(entry).history().steps().size(), steps_before);
    EXPECT_TRUE(shell_of(entry).has_history_record());
}

TEST_F(SelectFromCodeTest, NoFindingOrNoWindowSelectsNothing) {
    const auto entry = open_takes();
    const auto junk = sfc::make_sheet("junk", check(entry, "junk"), entry.shell.downgrade(), app());
    // Starts as true, the opposite of what is expected: a sheet without a finding stays open so
    // the text can be corrected.
    bool closes = true;
    (void)app().update_window(entry.window, [&](ui::Window& window, ui::App& cx) {
        closes = sfc::confirm(junk, window, cx);
    });
    EXPECT_FALSE(closes);
    EXPECT_EQ(text(entry), "a x b");

    // With the Shell gone a found version only closes the sheet.
    const std::string code = code_for(entry, 1);
    // The empty handle leads to no Shell. The check itself still succeeds, so this differs from
    // the junk case in having a finding but nowhere to apply it.
    const auto orphan = sfc::make_sheet(code, check(entry, code), {}, app());
    (void)app().update_window(entry.window, [&](ui::Window& window, ui::App& cx) {
        closes = sfc::confirm(orphan, window, cx);
    });
    EXPECT_TRUE(closes);
    EXPECT_EQ(text(entry), "a x b");
}

TEST_F(SelectFromCodeTest, ARefusedChoiceIsShownAndChangesNothing) {
    TempFolder folder;
    const auto entry = open_takes();
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        ASSERT_TRUE(shell.save_to_path(folder / "story.penloft", cx));
    });
    // Removed so that a refused choice which still saved would show itself by bringing the file
    // back.
    std::filesystem::remove(folder / "story.penloft");
    // Pairs a real step with a choice point and a take whose ids are not in the document, so the
    // choice cannot be made.
    const core::versions::CodedVersion missing{shell_of(entry).history().steps().front(),
                                               {{core::Ulid{1, 2}, core::Ulid{3, 4}}}};
    ::testing::internal::CaptureStderr();
    with_shell(entry, [&](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        // Called directly, because a sheet built from a checked code would not carry these ids.
        shell.apply_selected_takes(missing, window, cx);
    });
    // Read before the ASSERT below, which could otherwise leave the test with the capture still
    // open.
    const std::string written = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(shell_of(entry).notice().has_value());
    EXPECT_EQ(written, "penloft: " + *shell_of(entry).notice() + "\n");
    // The refusal changes neither the text nor the disk; the notice and its one line on standard
    // error are its only traces.
    EXPECT_EQ(text(entry), "a x b");
    EXPECT_FALSE(std::filesystem::exists(folder / "story.penloft"));
}

TEST_F(SelectFromCodeTest, TheFieldFollowsTypingAndTheSheetDrawsWhatItSays) {
    const auto entry = open_takes();
    const std::string code = code_for(entry, 1);
    // Must be on the clipboard before the sheet opens, as the sheet looks there for its first
    // text. The code sits inside a file name, as it would when copied from a folder.
    platform_->write_clipboard(ui::ClipboardItem{.text = "Story " + code + ".md", .formats = {}});
    ui::Window& window = window_of(entry);
    // Recording has to be on before the first draw, or there is no frame record to read below.
    window.record_frames(true);
    with_shell(entry, [](shell::Shell& shell, ui::Window& shown, ui::Context<shell::Shell>& cx) {
        shell.open_code_sheet(shown, cx);
    });
    run_events();
    ASSERT_TRUE(ui::has_open_dialog(window, app()));
    window.draw();
    // One reference serves the whole test: after each draw, find answers for the newest frame. So
    // every change needs run_events and a draw before the next check.
    const ui::FrameRecord& record = *window.frame_record();
    // Opened over a code on the clipboard: the field holds it and the finding shows at once.
    EXPECT_TRUE(record.find("select-from-code-field"));
    EXPECT_TRUE(record.find("select-from-code-said"));
    EXPECT_TRUE(record.find("select-from-code-select"));
    EXPECT_TRUE(record.find("select-from-code-cancel"));

    // Emptying the field leaves only the prompt and the field.
    app().dispatch_action(ui::input::SelectAll{});
    // Deletes the whole selection, since SelectAll came just before.
    app().dispatch_action(ui::input::Backspace{});
    run_events();
    window.draw();
    EXPECT_TRUE(record.find("select-from-code-field"));
    EXPECT_FALSE(record.find("select-from-code-said"));

    // Enter (the dialog's Confirm) with junk in the field keeps the sheet; with a code it
    // selects as Select does.
    const auto paste_over = [&](const std::string& text) {
        platform_->write_clipboard(ui::ClipboardItem{.text = text, .formats = {}});
        // Selects the old text first so that the paste replaces it instead of adding to it.
        app().dispatch_action(ui::input::SelectAll{});
        app().dispatch_action(ui::input::Paste{});
        run_events();
        window.draw();
    };
    paste_over("no code here");
    EXPECT_TRUE(record.find("select-from-code-said"));
    // The sheet answers with a problem, so Confirm must leave both the dialog and the document as
    // they are.
    app().dispatch_action(ui::Confirm{});
    run_events();
    EXPECT_TRUE(ui::has_open_dialog(window, app()));
    EXPECT_EQ(text(entry), "a x b");

    // Pasting a code turns the problem into a finding, so the same Confirm now closes the sheet.
    // The code was built for take 1, which is y, and the text becomes "a y b".
    paste_over(code);
    app().dispatch_action(ui::Confirm{});
    run_events();
    EXPECT_FALSE(ui::has_open_dialog(window, app()));
    EXPECT_EQ(text(entry), "a y b");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
