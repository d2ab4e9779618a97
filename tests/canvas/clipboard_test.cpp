/*
 * Covers the way of copied content to the clipboard and back, and the choice of what a paste uses.
 * The fixture tests send ClipboardContents through FrameworkClipboard and a Qt platform, including
 * items that another program could have put there. The PasteContent test needs neither app nor
 * platform: it hands contents straight to paste_content_of and turns the result into a short
 * string to compare.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/clipboard/framework_clipboard.h"
#include "penloft/canvas/clipboard/paste_content.h"
#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "ui/core/app.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

// A text "Rain fell." with "fell" strong, and a choice point of two takes, the second in use.
constexpr std::string_view kFragmentJson =
    R"({"nodes":[{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":"Rain fell."},)"
    R"({"type":"alt","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B1","children":[)"
    R"({"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B2","content":"short"},)"
    R"({"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B3","content":"long"}]}],)"
    R"("configuration":{"01J0D5Z2K4M6P8R0T2V4X6Z8B1":"01J0D5Z2K4M6P8R0T2V4X6Z8B3"},)"
    R"("marks":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":[{"mark":"strong","range":{"start":5,"end":9}}]}})";
// Two nodes under one id: no session can paste it as it is.
constexpr std::string_view kTwiceNamedJson =
    R"({"nodes":[{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":"one"},)"
    R"({"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":"two"}]})";

// Parses JSON for use inside an initializer. A failed parse is recorded without ending the test,
// and the empty fragment returned then lets the remaining checks run.
core::Fragment fragment_of(std::string_view json) {
    auto fragment = core::fragment_from_json(json);
    EXPECT_TRUE(fragment) << json;
    return fragment ? std::move(*fragment) : core::Fragment{};
}

// The texts of a fragment's top nodes, joined by "|".
std::string texts_of(const PasteContent& content) {
    // Content that holds another alternative gives "no fragment", so a comparison with expected
    // text also proves that the content became a fragment.
    const auto* fragment = std::get_if<core::Fragment>(&content);
    if (fragment == nullptr) return "no fragment";
    std::string texts;
    for (const core::DocNode& node : fragment->nodes) {
        if (!texts.empty()) texts += "|";
        // Only top nodes are visited. The choice point in kFragmentJson therefore shows as one
        // "<node>", and its takes "short" and "long" do not appear.
        if (const auto* text = node.get<core::TextNode>())
            texts += text->text.str();
        else
            texts += "<node>";
    }
    return texts;
}

class FrameworkClipboardTest : public ui::backend_qt::QtPlatformTest {
protected:
    // The base set-up comes first because the App is built on *platform_.
    void SetUp() override {
        QtPlatformTest::SetUp();
        app_ = std::make_unique<ui::App>(*platform_, 1);
    }
    // Reverse order of SetUp: the app goes while the platform it was built on is still there.
    void TearDown() override {
        app_.reset();
        QtPlatformTest::TearDown();
    }

    std::unique_ptr<ui::App> app_;
    FrameworkClipboard clipboard_;
};

TEST_F(FrameworkClipboardTest, WritesAllFourFormsAsOneItemAndReadsThemBack) {
    const ClipboardContents copied{.text = "Rain fell.\nlong",
                                   .html = "<p>Rain <b>fell</b>.</p><p>long</p>",
                                   .rtf = "{\\rtf1 Rain \\b fell\\b0 .\\par long}",
                                   .fragment = fragment_of(kFragmentJson)};
    clipboard_.write(copied, *app_);

    // Reads through the platform and not through clipboard_, so a mistake made alike in writing
    // and reading cannot cancel itself out.
    const auto item = platform_->read_clipboard(
        {std::string(kFragmentMimeType), std::string(kHtmlMimeType), std::string(kRtfMimeType)});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "Rain fell.\nlong");
    // Fatal on null, because the next line dereferences the pointer.
    ASSERT_NE(item->format(kFragmentMimeType), nullptr);
    // Compared byte for byte: the fragment was parsed from kFragmentJson and must be written with
    // the same key order and no added blanks. Changing either the constant or the writer's format
    // breaks this.
    EXPECT_EQ(*item->format(kFragmentMimeType), kFragmentJson);
    EXPECT_EQ(clipboard_.read(*app_), copied);
}

TEST_F(FrameworkClipboardTest, ContentsWithoutTextLeaveTheClipboardAsItWas) {
    clipboard_.write({.text = "kept", .html = {}, .rtf = {}, .fragment = {}}, *app_);
    // HTML and a fragment are given, but no text. The write must then change nothing at all, which
    // is why the reads below look for the earlier text and also for the absence of the new forms.
    clipboard_.write(
        {.text = {}, .html = "<p>lost</p>", .rtf = {}, .fragment = fragment_of(kFragmentJson)},
        *app_);
    const ClipboardContents read = clipboard_.read(*app_);
    EXPECT_EQ(read.text, "kept");
    EXPECT_FALSE(read.html);
    EXPECT_FALSE(read.fragment);
}

TEST_F(FrameworkClipboardTest, ForeignAndDamagedItemsStillGiveTheirText) {
    // Another program's item: text, RTF under its other name, and a fragment that does not read.
    platform_->write_clipboard(ui::ClipboardItem{
        .text = "from elsewhere",
        .formats = {{std::string(kFragmentMimeType), R"({"nodes":[{"type":"text")"},
                    {std::string(kRtfOtherMimeType), "{\\rtf1 from elsewhere}"}}});
    const ClipboardContents read = clipboard_.read(*app_);
    EXPECT_EQ(read.text, "from elsewhere");
    // The cut-off JSON costs only the fragment; the text and the RTF of the same item are still
    // read.
    EXPECT_FALSE(read.fragment);
    EXPECT_EQ(read.rtf, "{\\rtf1 from elsewhere}");
    // Text and RTF hold the same words, yet this tells them apart: had the plain text been chosen,
    // texts_of would answer "no fragment".
    EXPECT_EQ(texts_of(paste_content_of(read)), "from elsewhere");
}

// Each case fills some forms and names the one that must win. A form that is present but unusable
// has to yield to the next and must not end the search: in the last case both the HTML and the RTF
// are tried and give nothing, and no text is left to fall back on.
TEST(PasteContent, TakesTheBestFormThatIsFitToPaste) {
    const struct {
        const char* name;
        ClipboardContents contents;
        std::string expected;  // the fragment's texts, "text: …" or "nothing"
    } cases[] = {
        {"a fragment before everything",
         {.text = "plain",
          .html = "<p>html</p>",
          .rtf = "{\\rtf1 rtf}",
          .fragment = fragment_of(kFragmentJson)},
         "Rain fell.|<node>"},
        {"a fragment naming one id twice yields to the HTML",
         {.text = "plain",
          .html = "<p>html</p>",
          .rtf = {},
          .fragment = fragment_of(kTwiceNamedJson)},
         "html"},
        {"an empty fragment yields to the RTF",
         {.text = "plain", .html = {}, .rtf = "{\\rtf1 rtf}", .fragment = core::Fragment{}},
         "rtf"},
        {"HTML without a node yields to the text",
         {.text = "plain", .html = "<p></p>", .rtf = {}, .fragment = {}},
         "text: plain"},
        {"broken HTML yields what it holds",
         {.text = "plain", .html = "<p>half<b", .rtf = {}, .fragment = {}},
         "half"},
        {"bytes that are not RTF yield to the text",
         {.text = "plain", .html = {}, .rtf = "\xff\xfe{\\rtf", .fragment = {}},
         "text: plain"},
        {"RTF cut short gives what it read",
         {.text = {}, .html = {}, .rtf = "{\\rtf1 cut", .fragment = {}},
         "cut"},
        {"text alone",
         {.text = "one\ntwo", .html = {}, .rtf = {}, .fragment = {}},
         "text: one\ntwo"},
        {"nothing usable",
         {.text = {}, .html = "<p></p>", .rtf = "not rtf", .fragment = {}},
         "nothing"},
    };
    for (const auto& c : cases) {
        const PasteContent content = paste_content_of(c.contents);
        // Starts as the fragment's texts, or "no fragment" for the other alternatives; the next
        // two lines then replace it for text and for nothing. The "text: " prefix keeps plain text
        // distinct from a fragment with the same words.
        std::string got = texts_of(content);
        if (const auto* text = std::get_if<PasteText>(&content)) got = "text: " + text->text;
        if (std::holds_alternative<PasteNothing>(content)) got = "nothing";
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas
