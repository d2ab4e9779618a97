// The desktop's clipboard for the document view: the four forms going out in one item and
// coming back, HTML in either encoding, and a damaged form giving way to the next.
#include <gtest/gtest.h>

#include "penloft/app/clipboard/html_bytes.h"
#include "penloft/app/clipboard/platform_clipboard.h"
#include "penloft/canvas/clipboard/framework_clipboard.h"
#include "penloft/canvas/clipboard/paste_content.h"
#include "tests/app/shell/shell_fixture.h"
#include "tests/core/doc_builders.h"
#include "tests/ui/element/element_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::ClipboardContents;
using clipboard::PlatformClipboard;
using clipboard::html_text;

TEST(ClipboardHtmlText, EitherEncodingBecomesWellFormedUtf8) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"<b>caf\xc3\xa9</b>", "<b>caf\xc3\xa9</b>"},
        {"\xef\xbb\xbf<p>x</p>", "<p>x</p>"},
        {std::string("<p>x</p>\0junk", 13), "<p>x</p>"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        // UTF-16 little-endian, with a character above U+FFFF as a surrogate pair.
        {std::string("\xff\xfe<\0b\0>\0\x3d\xd8\x00\xde", 12), "<b>\xf0\x9f\x98\x80"},
        {std::string("\xfe\xff\0<\0p\0>", 8), "<p>"},
        // A lone surrogate, and an odd last byte.
        {std::string("\xff\xfe\x00\xd8x\0", 6), "\xef\xbf\xbdx"},
        {std::string("\xff\xfex\0y", 5), "x\xef\xbf\xbd"},
        {std::string("\xff\xfex\0\0\0y\0", 8), "x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(html_text(c.bytes), c.text);
}

// A fragment of one text node with a strong mark.
core::Fragment strong_fragment() {
    using namespace core::test;
    core::Fragment fragment;
    fragment.nodes.push_back(text(2, "bold"));
    fragment.marks[id(2)].push_back(core::MarkRange{.start = 0, .end = 4, .mark = core::Mark::Strong});
    return fragment;
}

class ClipboardFallThrough : public ui::testing::ElementTest {
protected:
    void put(std::optional<std::string> text, std::vector<ui::ClipboardFormat> formats) {
        platform_.clipboard = ui::ClipboardItem{std::move(text), std::move(formats)};
    }
    ClipboardContents read() { return PlatformClipboard().read(app()); }
};

TEST_F(ClipboardFallThrough, HtmlOnlyAndRtfOnlyClipboardsPasteTheirMark) {
    for (const auto& format : {ui::ClipboardFormat{"text/html", "<p><b>bold</b></p>"},
                               ui::ClipboardFormat{"text/rtf", "{\\rtf1 {\\b bold}\\par}"},
                               ui::ClipboardFormat{"application/rtf", "{\\rtf1 {\\b bold}\\par}"}}) {
        put(std::nullopt, {format});
        const auto pasted = canvas::paste_content_of(read());
        const auto* fragment = std::get_if<core::Fragment>(&pasted);
        ASSERT_NE(fragment, nullptr) << format.mime_type;
        bool strong = false;
        for (const auto& [node, marks] : fragment->marks)
            for (const auto& mark : marks) strong |= mark.mark == core::Mark::Strong;
        EXPECT_TRUE(strong) << format.mime_type;
    }
}

TEST_F(ClipboardFallThrough, JunkInAFormFallsToTheNextThenToTheText) {
    // A fragment that does not read, then HTML with no content, then RTF that is not RTF.
    put("plain words", {{"application/x-penloft-fragment", "{\"nodes\": 7}"},
                        {"text/html", "<html></html>"},
                        {"text/rtf", "not rtf"}});
    const ClipboardContents contents = read();
    EXPECT_FALSE(contents.fragment);
    EXPECT_EQ(canvas::paste_content_of(contents), (canvas::PasteContent{canvas::PasteText{"plain words"}}));
    // The same junk fragment before good HTML: the HTML is pasted.
    put("plain words", {{"application/x-penloft-fragment", "{}"}, {"text/html", "<p>html words</p>"}});
    EXPECT_TRUE(std::holds_alternative<core::Fragment>(canvas::paste_content_of(read())));
}

TEST_F(ClipboardFallThrough, AWriteWithNothingEmptiesTheClipboardAndAFragmentHasNoNul) {
    put("old", {});
    PlatformClipboard().write(ClipboardContents{}, app());
    ASSERT_TRUE(platform_.clipboard);
    EXPECT_FALSE(platform_.clipboard->text);
    EXPECT_TRUE(platform_.clipboard->formats.empty());

    PlatformClipboard().write(ClipboardContents{.text = "bold", .html = {}, .rtf = {}, .fragment = strong_fragment()}, app());
    const std::string* json = platform_.clipboard->format("application/x-penloft-fragment");
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(json->find('\0'), std::string::npos);
    EXPECT_EQ(*json, core::fragment_to_json(strong_fragment()));
    // A NUL another program ends it with is no fault.
    put("bold", {{"application/x-penloft-fragment", *json + std::string(1, '\0')}});
    EXPECT_EQ(read().fragment, strong_fragment());
}

TEST_F(ShellTest, AllFourFormsRoundTripThroughTheDesktopClipboard) {
    const ClipboardContents written{.text = "bold \xf0\x9f\x98\x80",
                                    .html = "<p><b>bold</b> caf\xc3\xa9</p>",
                                    .rtf = "{\\rtf1 {\\b bold}\\par}",
                                    .fragment = strong_fragment()};
    PlatformClipboard().write(written, app());
    run_events();
    EXPECT_EQ(PlatformClipboard().read(app()), written);
}

TEST_F(ShellTest, AWindowsDocumentViewUsesTheInstalledClipboard) {
    clipboard::install_clipboard(app());
    const auto entry = open_untitled();
    type(entry, "copied words");
    const auto view = shell_of(entry).document_view();
    view.update(app(), [&](canvas::document::DocumentView& shown, auto& cx) {
        shown.select_all(cx);
        EXPECT_TRUE(shown.copy_selection(cx.app()));
    });
    run_events();
    EXPECT_EQ(PlatformClipboard().read(app()).text, "copied words");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
