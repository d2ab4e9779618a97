/*
 * Checks the application's actions through the one global registry: which names are registered and
 * with what documentation, what comes of building one from JSON, and when two actions are equal. A
 * plain action such as Save is equal to any other Save, while the two export actions carry a
 * format, so they are refused from JSON and compare by type and format together. The tests only
 * read the registry, so they can run in any order.
 */
#include "penloft/app/actions/actions.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "penloft/canvas/actions/actions.h"
#include "penloft/app/keymap/key_maps.h"

namespace penloft::app {
namespace PENLOFT_FILE_LOCAL {

const ui::ActionRegistry& registry() { return ui::ActionRegistry::global(); }

// The walk over the registry catches a wrong or unlisted text, and the counts at the end catch
// what the walk can't see, an action that was never registered. A new action means raising a
// count; a new action with documentation means an entry in the map and a higher third count as
// well.
TEST(AppActionsTest, RegistersEveryTypeUnderItsNameWithItsDocumentation) {
    // std::less<> lets find() compare the keys with other string types without making a
    // std::string first. The texts are compared whole, line breaks included.
    const std::map<std::string, std::string, std::less<>> documented = {
        {"penloft_app::ExportTo",
         "File ▸ Export To ▸ a format: the penloft as it reads, written to one\n"
         "file through the save dialog (decision 014)."},
        {"penloft_app::ExportAll",
         "File ▸ Export All To ▸ a format: the Export All pane, opened with that\n"
         "format chosen (decision 014)."},
        {"penloft_app::SelectUp", "Move the selection one row up."},
        {"penloft_app::SelectDown", "Move the selection one row down."},
        {"penloft_app::SelectLeft", "Close the selected row; on a closed row, go to its parent."},
        {"penloft_app::SelectRight",
         "Open the selected row; on an open row, go to its first child."},
        {"penloft_app::ActivateRow", "Do what the selected row is for, and go there."},
        {"penloft_app::ActivateInPlace", "Do what the selected row is for, and stay in the pane."},
        {"penloft_app::CollapseAll", "Close every row with children but the top-level headings."},
        {"penloft_app::ExpandAll", "Open every row with children, alts included."},
        {"penloft_app::RowUp", "Move to the row above."},
        {"penloft_app::RowDown", "Move to the row below."},
        {"penloft_app::CheckRow", "Check or uncheck the take on the row."},
        {"penloft_app::ShowRow", "Scroll the canvas to the choice point on the row."},
        {"penloft_app::MarkerBack", "The marker a frame back along the path it is on."},
        {"penloft_app::MarkerOn", "The marker a frame on along the path it is on."},
        {"penloft_app::MarkerCheckpointBack", "The marker to the checkpoint before it on its path."},
        {"penloft_app::MarkerCheckpointOn", "The marker to the next checkpoint along its path."},
        {"penloft_app::MarkerUp", "The marker onto the path on the track above."},
        {"penloft_app::MarkerDown", "The marker onto the path on the track below."},
        {"penloft_app::ContinueFromHere",
         "Begin a path where the marker stands and open the canvas there."},
        {"penloft_app::NameThisCheckpoint",
         "Open the field that names the checkpoint under the marker."},
        {"penloft_app::AddACheckpoint",
         "Open the field that names a checkpoint made where the marker\nstands."},
        {"penloft_app::NameThisPath", "Open the field that names the path the marker is on."},
        {"penloft_app::StopNaming",
         "Close the field a name is being typed in. Escape's, and\n"
         "escape's alone: page 192 gives escape the menu and nothing else,\n"
         "and the field is what the menu opened."},
    };
    size_t app_types = 0;
    size_t settings_types = 0;
    size_t with_text = 0;
    for (const ui::ActionEntry& entry : registry().entries()) {
        const bool app = entry.name.starts_with("penloft_app::");
        const bool settings = entry.name.starts_with("penloft_settings::");
        // The registry is shared, so names under other prefixes are passed over and don't disturb
        // the counts.
        if (!app && !settings) continue;
        app_types += app;
        settings_types += settings;
        const auto text = documented.find(entry.name);
        if (text == documented.end()) {
            // An action outside the map must have no text at all, so documentation added to one
            // fails here until the map has it too. The map has no penloft_settings name, so those
            // actions must all be without text.
            EXPECT_FALSE(entry.documentation.has_value()) << entry.name;
            continue;
        }
        ++with_text;
        EXPECT_EQ(entry.documentation, text->second) << entry.name;
    }
    EXPECT_EQ(app_types, 63u);
    EXPECT_EQ(settings_types, 4u);
    // The map has 25 entries, so 25 matches mean each of them was found. A documented action that
    // went missing would leave 24.
    EXPECT_EQ(with_text, 25u);
    // Goes in by type instead of by name, to show that the type id leads to the entry with the
    // expected name.
    EXPECT_EQ(registry().find_type(ui::action_type_id<settings::NextAppearance>())->name,
              "penloft_settings::NextAppearance");
}

TEST(AppActionsTest, PlainActionsAreBuiltFromAnyJsonAndAllEqual) {
    for (const nlohmann::json& value : {nlohmann::json(nullptr), nlohmann::json(3),
                                        nlohmann::json::object(),
                                        nlohmann::json{{"own", "field"}}}) {
        // Null, a number, an empty object and an object with an unknown field must all be
        // accepted, as there is nothing in Save for them to fill.
        const auto built = registry().build("penloft_app::Save", value);
        ASSERT_TRUE(built) << value.dump();
        EXPECT_TRUE((*built)->equals(Save{})) << value.dump();
        EXPECT_EQ((*built)->name(), "penloft_app::Save");
    }
}

TEST(AppActionsTest, ExportActionsAreNeverBuiltFromJson) {
    const nlohmann::json naming_a_format = {{"format", 0}};
    const auto to = registry().build("penloft_app::ExportTo", naming_a_format);
    // ASSERT ends the test if an action was built after all, since the next line needs an error to
    // read. The refusal holds for a value that names a format as well as for null.
    ASSERT_FALSE(to);
    EXPECT_EQ(to.error().message(), "penloft_app::ExportTo cannot be built from JSON");
    const auto all = registry().build("penloft_app::ExportAll", nullptr);
    ASSERT_FALSE(all);
    EXPECT_EQ(all.error().message(), "penloft_app::ExportAll cannot be built from JSON");
}

TEST(AppActionsTest, EqualityFollowsTypeAndFormat) {
    const ExportTo markdown(ExportFormat::Markdown);
    EXPECT_TRUE(markdown.equals(ExportTo(ExportFormat::Markdown)));
    EXPECT_FALSE(markdown.equals(ExportTo(ExportFormat::PlainText)));
    // The format is the same and only the type differs, so comparing formats alone would not pass.
    EXPECT_FALSE(markdown.equals(ExportAll(ExportFormat::Markdown)));

    const ExportAll docx(ExportFormat::Docx);
    const auto copy = docx.boxed_clone();
    // A null here would mean the clone had lost its type, and the next line reads the format
    // through this pointer.
    ASSERT_NE(copy->as<ExportAll>(), nullptr);
    EXPECT_EQ(copy->as<ExportAll>()->format, ExportFormat::Docx);
    EXPECT_TRUE(copy->equals(docx));

    // The outline's row keys and the view's selection keys share a type name, nothing else.
    EXPECT_FALSE(SelectUp{}.equals(canvas::actions::SelectUp{}));
    EXPECT_NE(SelectUp{}.type_id(), canvas::actions::SelectUp{}.type_id());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app
