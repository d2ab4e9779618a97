// Small Markdown files shaped to cost a window far more than their size open in a window that
// answers: the first frame is drawn, a typed key reaches the document, a save lands, and memory
// stays bounded.
#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/core/hostile_inputs.h"
#include "window_on_a_file.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

struct HostileMarkdown {
    const char* what;
    std::string text;
    size_t paragraphs;
};

// How far the process's peak grew in opening the window, and from the window open to its
// last save landed.
struct Growth {
    uint64_t opening = 0;
    uint64_t typing_and_saving = 0;
};

class HostileMarkdownWindowTest : public WindowOnAFileTest {
protected:
    const HostileMarkdown cases_[2] = {
        {"200,000 tiny paragraphs", core::test::tiny_paragraphs(200'000), 200'000},
        {"one paragraph of 900 KB", core::test::one_long_paragraph(900'000), 1},
    };

    // Opens `markdown` in a window, types at its start, gives it a file and types and saves
    // again, then closes it; answers how far the peak memory grew meanwhile.
    Growth open_type_and_save(const HostileMarkdown& markdown) {
        folder_ = std::make_unique<TempFolder>();
        const std::filesystem::path file = *folder_ / "hostile.md";
        std::ofstream(file) << markdown.text;
        Growth grown;
        // The peak is the process's: an earlier case's may stand above this one's.
        const uint64_t peak_before = restart_peak_count();
        auto document = shared::document::OpenDocument::open(file);
        EXPECT_TRUE(document.has_value());
        if (!document) return grown;
        show(std::move(*document));
        grown.opening = std::max(peak_resident_bytes(), peak_before) - peak_before;
        const uint64_t peak_open = restart_peak_count();
        press(typed('x'));
        // The caret stands at the start of the first paragraph.
        EXPECT_NE(text().substr(0, 8).find(markdown.paragraphs > 1 ? "xab" : "xthe"), std::string::npos)
            << text().substr(0, 40);
        EXPECT_GE(text().size(), markdown.text.size() / 2);
        EXPECT_TRUE(window().is_edited());
        // The imported document gets a file of its own, which Save then writes again.
        save_as_the_file();
        const std::string typed_text = type_at_the_end_and_save();
        EXPECT_TRUE(run_until([&] { return !window().is_edited(); }, answer_time));
        grown.typing_and_saving = std::max(peak_resident_bytes(), peak_open) - peak_open;
        // Read back only now: reopening the file costs what opening it in a window does.
        // Not EXPECT_EQ: the framework's line diff of two texts of 200,000 lines takes gigabytes.
        const std::string reopened = reopened_text(path());
        EXPECT_TRUE(reopened == typed_text) << "the file holds " << reopened.size() << " bytes of the "
                                            << typed_text.size() << " typed";
        with_shell(entry(), [](shell::Shell& shell, ui::Window& shown, ui::Context<shell::Shell>& cx) {
            shell.finish_close(false, shown, cx);
        });
        run_events();
        return grown;
    }
};

TEST_F(HostileMarkdownWindowTest, OpensTakesATypedKeyAndSaves) {
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        open_type_and_save(c);
    }
}

TEST_F(HostileMarkdownWindowTest, OpeningStaysWithinTheMemoryBound) {
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        const uint64_t grown = open_type_and_save(c).opening;
        EXPECT_LT(grown, memory_bound) << grown;
    }
}

// A typed key and a save cost what changed and the file's bytes, not the document's state again.
TEST_F(HostileMarkdownWindowTest, TypingAndSavingInAnOpenWindowStayWithinTheMemoryBound) {
    for (const auto& c : cases_) {
        SCOPED_TRACE(c.what);
        const uint64_t grown = open_type_and_save(c).typing_and_saving;
        EXPECT_LT(grown, memory_bound) << grown;
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
