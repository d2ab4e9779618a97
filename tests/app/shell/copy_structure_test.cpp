// Copy from a window keeps the document's structure: Select All and Copy carry the first heading
// as a heading in every format, the plain text reads as the Text export of the same selection,
// and Copy as Markdown does not keep the spaces at a selection's ends.
#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/clipboard/framework_clipboard.h"
#include "penloft/core/format/fragment.h"
#include "shell_fixture.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// The checks in the first test are read off this text. The level 1 heading stands at the very
// start, so Select All has to reach it, and the second heading and both lists fill the plain text
// that is compared with the export. Change the opening here and the expected text, HTML and marker
// change with it.
constexpr std::string_view kBook =
    "# The Orchard\n\nPara one.\n\n## Frost\n\n- apple\n- pear\n\n1. one\n2. two\n\nLast words.\n";

class CopyStructureTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        write_file(folder / "book.md", kBook);
    }
    shell::DocumentWindow open_book() {
        return open_window(shared::document::OpenDocument::open(folder / "book.md").value());
    }
    // As the Edit menu or the keys do: the action reaches the focused document view.
    void act(const shell::DocumentWindow& entry, const ui::Action& action) {
        // The window is drawn before the dispatch and the event loop runs after it, so a caller
        // can read the clipboard as soon as this returns.
        window_of(entry).draw();
        (void)window_of(entry).dispatch_action(action);
        run_events();
    }
    // Asks for the fragment, HTML and RTF formats beside the text. When the platform has nothing
    // to give, the answer is an empty item, so a copy that did not happen shows as missing text in
    // the caller's check.
    ui::ClipboardItem clipboard() {
        return platform_->read_clipboard({std::string(canvas::kFragmentMimeType),
                                          std::string(canvas::kHtmlMimeType),
                                          std::string(canvas::kRtfMimeType)})
            .value_or(ui::ClipboardItem{});
    }
    TempFolder folder;
};

TEST_F(CopyStructureTest, SelectAllAndCopyKeepTheFirstHeadingAndReadAsTheTextExport) {
    const auto entry = open_book();
    act(entry, canvas::actions::SelectAll{});
    act(entry, canvas::actions::Copy{});
    const ui::ClipboardItem copied = clipboard();

    with_shell(entry, [&](shell::Shell& shell, ui::Window&, auto& cx) {
        ASSERT_TRUE(shell.export_to_path(1, folder / "book.txt", cx));
    });
    const std::string exported = read_file(folder / "book.txt");
    ASSERT_TRUE(copied.text);
    // The exported file ends with a line break that the clipboard's text leaves off; one is added
    // before the two are compared whole.
    EXPECT_EQ(*copied.text + "\n", exported);
    // The book holds no run of three dashes, only the single dash of its list items, so a run
    // found here would have been put in by the copy.
    EXPECT_EQ(copied.text->find("---"), std::string::npos) << *copied.text;
    EXPECT_TRUE(copied.text->starts_with("The Orchard\n\nPara one.\n\nFrost\n\n- apple\n- pear\n"))
        << *copied.text;

    const std::string* html = copied.format(canvas::kHtmlMimeType);
    ASSERT_NE(html, nullptr);
    EXPECT_TRUE(html->starts_with("<h1>The Orchard</h1>")) << *html;
    const std::string* rtf = copied.format(canvas::kRtfMimeType);
    ASSERT_NE(rtf, nullptr);
    // RTF counts font sizes in half points: \fs48 is 24 point.
    EXPECT_NE(rtf->find("\\fs48"), std::string::npos) << "the first heading keeps its size";
    const std::string* json = copied.format(canvas::kFragmentMimeType);
    ASSERT_NE(json, nullptr);
    const auto fragment = core::fragment_from_json(*json);
    ASSERT_TRUE(fragment.has_value());
    ASSERT_FALSE(fragment->nodes.empty());
    // A null answer means the first node is of another kind; the check stops the test before the
    // marker is read.
    const auto* first = fragment->nodes.front().get<core::MarkerNode>();
    ASSERT_NE(first, nullptr) << "the fragment opens with the heading's marker";
    EXPECT_EQ(first->marker, core::MarkerKind::section(1));
}

TEST_F(CopyStructureTest, CopyAsMarkdownLeavesOutTheSpacesAtTheSelectionsEnds) {
    const auto entry = open_untitled();
    type(entry, "First words here");
    // In "First words here" the spaces stand at 5 and 11 and the length is 16. The range 5 to 12
    // therefore takes "words" with a space on both sides, while 0 to 16 has none at its ends and
    // must keep the two inside.
    const struct {
        uint64_t start, end;
        const char* markdown;
    } cases[] = {
        {0, 12, "First words"},   // "First words "
        {5, 11, "words"},         // " words"
        {5, 12, "words"},         // " words "
        {0, 16, "First words here"},
    };
    for (const auto& c : cases) {
        shell_of(entry).document_view().update(app(), [&](canvas::document::DocumentView& view, auto& cx) {
            // Apart from the offset, the calls differ only in the third argument: false puts the
            // caret down at the start, true stretches the selection from there to the end.
            // Swapping them would lose the range.
            view.move_caret_to(c.start, true, false, true, cx);
            view.move_caret_to(c.end, true, true, true, cx);
        });
        act(entry, CopyMarkdown{});
        EXPECT_EQ(clipboard().text, c.markdown) << c.start << ".." << c.end;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
