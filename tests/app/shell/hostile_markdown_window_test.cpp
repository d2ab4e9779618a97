// Small Markdown files shaped to cost a window far more than their size open in a window that
// answers: the first frame is drawn and a typed key reaches the document.
#include <fstream>

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "shell_fixture.h"
#include "tests/core/hostile_inputs.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

TEST_F(ShellTest, HostileMarkdownOpensAndTakesATypedKey) {
    TempFolder folder;
    const struct {
        const char* what;
        std::string text;
        size_t paragraphs;
    } cases[] = {
        {"200,000 tiny paragraphs", core::test::tiny_paragraphs(200'000), 200'000},
        {"one paragraph of 900 KB", core::test::one_long_paragraph(900'000), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path path = folder / "hostile.md";
        std::ofstream(path) << c.text;
        auto document = shared::document::OpenDocument::open(path);
        ASSERT_TRUE(document.has_value());
        const auto entry = open_window(std::move(*document));
        ui::Window& window = window_of(entry);
        window.draw();
        window.dispatch_input(ui::KeyDown{.key = "x", .modifiers = {}, .text = "x", .is_repeat = false});
        run_events();
        window.draw();
        const std::string text =
            text_of(shell_of(entry).document_view().read(app()).session().document());
        // The caret stands at the start of the first paragraph.
        EXPECT_NE(text.substr(0, 8).find(c.paragraphs > 1 ? "xab" : "xthe"), std::string::npos)
            << text.substr(0, 40);
        EXPECT_GE(text.size(), c.text.size() / 2);
        EXPECT_TRUE(window.is_edited());
        with_shell(entry, [](shell::Shell& shell, ui::Window& shown, ui::Context<shell::Shell>& cx) {
            shell.finish_close(false, shown, cx);
        });
        run_events();
        std::filesystem::remove(path);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
