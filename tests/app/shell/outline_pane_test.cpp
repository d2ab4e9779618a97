// The document window's outline pane: drawn in the body's outline slot, following the window's
// document, and showing its notices in the status bar.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "penloft/app/outline/outline.h"
#include "ui/element/accessibility.h"
#include "shell_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

TEST_F(ShellTest, TheOutlineFollowsTheWindowsDocumentAndShowsItsNotices) {
    const auto entry = open_untitled();
    ASSERT_TRUE(shell_of(entry).outline().has_value());
    const auto pane = *shell_of(entry).outline();
    type(entry, "Harbour lights");
    window_of(entry).draw();
    auto labels = [&] {
        std::vector<std::string> found;
        for (const auto& [id, label] : pane.read(app()).tree_row_ids(app())) found.push_back(label);
        return found;
    };
    EXPECT_EQ(labels(), (std::vector<std::string>{"Paragraph: Harbour lights"}));
    EXPECT_NE(ui::find_accessible(window_of(entry).access_tree(), ui::AccessRole::tree, "Outline"),
              nullptr)
        << "the pane is drawn in the body";

    // At a past version the pane refuses edits, and the window shows why.
    with_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.show_outline_at(std::make_shared<const core::Document>(
                                  shell.document_view().read(cx.app()).session().document()),
                              cx);
    });
    pane.update(app(), [](outline::Outline& outline, ui::Context<outline::Outline>& cx) {
        outline.add_take(core::Ulid{0, 1}, cx);
    });
    run_events();
    EXPECT_EQ(shell_of(entry).notice(), "the penloft at a past version is read only");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
