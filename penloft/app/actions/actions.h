// The application's own commands as framework actions: "penloft_app::…" for windows, panes,
// files and the application, "penloft_settings::…" for the settings window. Plain values for any
// thread; every type is registered with the framework's action registry before `main`
// (keymap/key_maps.cpp, which start-up links in).
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "penloft/core/export/export.h"
#include "ui/input/action.h"
#include "ui/input/action_registry.h"

namespace penloft::app {

using ExportFormat = core::export_::Format;

// `#Name` turns the struct's name into text, so PENLOFT_APP_ACTION(Save) gives a struct Save whose
// kName is "penloft_app::Save". Renaming a struct therefore also changes the string the action is
// known by, and whatever names it by that string must change with it. The struct adds no fields,
// so its comparison has nothing of its own to tell two values apart. The closing semicolon is left
// to the place of use.
#define PENLOFT_APP_ACTION(Name)                                         \
    struct Name : ui::ActionOf<Name> {                                   \
        static constexpr std::string_view kName = "penloft_app::" #Name; \
        bool operator==(const Name&) const = default;                    \
    }

// The same struct with a kDocumentation beside the name. `text` must be a constant expression, as
// it initialises a constexpr view. Several adjacent literals count as one macro argument, since no
// comma stands between them outside the quotes, and the language joins them into one string.
#define PENLOFT_APP_DOCUMENTED_ACTION(Name, text)                        \
    struct Name : ui::ActionOf<Name> {                                   \
        static constexpr std::string_view kName = "penloft_app::" #Name; \
        static constexpr std::string_view kDocumentation = text;         \
        bool operator==(const Name&) const = default;                    \
    }

// Window and file commands.
PENLOFT_APP_ACTION(NewPenloft);
PENLOFT_APP_ACTION(Open);
PENLOFT_APP_ACTION(OpenShared);
PENLOFT_APP_ACTION(SharePenloft);
PENLOFT_APP_ACTION(Save);
PENLOFT_APP_ACTION(SaveAs);
PENLOFT_APP_ACTION(Rename);
PENLOFT_APP_ACTION(CloseWindow);
PENLOFT_APP_ACTION(CopyMarkdown);
PENLOFT_APP_ACTION(ToggleSpellcheck);
PENLOFT_APP_ACTION(Minimize);
PENLOFT_APP_ACTION(Zoom);
PENLOFT_APP_ACTION(OpenAnotherWindow);
PENLOFT_APP_ACTION(SelectTakesFromCode);
PENLOFT_APP_ACTION(OpenApplicationMenu);

// Application commands.
PENLOFT_APP_ACTION(About);
PENLOFT_APP_ACTION(CheckForUpdates);
PENLOFT_APP_ACTION(EmailUs);
PENLOFT_APP_ACTION(OpenDocs);
PENLOFT_APP_ACTION(Hide);
PENLOFT_APP_ACTION(HideOthers);
PENLOFT_APP_ACTION(ShowAll);
PENLOFT_APP_ACTION(BringAllToFront);
PENLOFT_APP_ACTION(Quit);

// Outline rows and Export All rows.
PENLOFT_APP_DOCUMENTED_ACTION(SelectUp, "Move the selection one row up.");
PENLOFT_APP_DOCUMENTED_ACTION(SelectDown, "Move the selection one row down.");
// Left and right mirror each other: each works on the selected row first, and moves the selection
// only when that row is already closed or already open.
PENLOFT_APP_DOCUMENTED_ACTION(SelectLeft,
                              "Close the selected row; on a closed row, go to its parent.");
PENLOFT_APP_DOCUMENTED_ACTION(SelectRight,
                              "Open the selected row; on an open row, go to its first child.");
// This one and ActivateInPlace differ, by their texts, only in where the user ends up. They are
// separate types, so each can have its own key.
PENLOFT_APP_DOCUMENTED_ACTION(ActivateRow, "Do what the selected row is for, and go there.");
PENLOFT_APP_DOCUMENTED_ACTION(ActivateInPlace,
                              "Do what the selected row is for, and stay in the pane.");
PENLOFT_APP_DOCUMENTED_ACTION(CollapseAll,
                              "Close every row with children but the top-level headings.");
PENLOFT_APP_DOCUMENTED_ACTION(ExpandAll, "Open every row with children, alts included.");
// RowUp and RowDown are types apart from SelectUp and SelectDown, with names of their own, so a
// binding for one pair does not stand for the other.
PENLOFT_APP_DOCUMENTED_ACTION(RowUp, "Move to the row above.");
PENLOFT_APP_DOCUMENTED_ACTION(RowDown, "Move to the row below.");
PENLOFT_APP_DOCUMENTED_ACTION(CheckRow, "Check or uncheck the take on the row.");
PENLOFT_APP_DOCUMENTED_ACTION(ShowRow, "Scroll the canvas to the choice point on the row.");

// The history marker and naming.
PENLOFT_APP_DOCUMENTED_ACTION(MarkerBack, "The marker a frame back along the path it is on.");
PENLOFT_APP_DOCUMENTED_ACTION(MarkerOn, "The marker a frame on along the path it is on.");
PENLOFT_APP_DOCUMENTED_ACTION(MarkerCheckpointBack,
                              "The marker to the checkpoint before it on its path.");
PENLOFT_APP_DOCUMENTED_ACTION(MarkerCheckpointOn,
                              "The marker to the next checkpoint along its path.");
PENLOFT_APP_DOCUMENTED_ACTION(MarkerUp, "The marker onto the path on the track above.");
PENLOFT_APP_DOCUMENTED_ACTION(MarkerDown, "The marker onto the path on the track below.");
PENLOFT_APP_DOCUMENTED_ACTION(ContinueFromHere,
                              "Begin a path where the marker stands and open the canvas there.");
PENLOFT_APP_DOCUMENTED_ACTION(NameThisCheckpoint,
                              "Open the field that names the checkpoint under the marker.");
// The "\n" is part of the text and breaks it where it is shown; the split into two literals alone
// would add no break.
PENLOFT_APP_DOCUMENTED_ACTION(AddACheckpoint,
                              "Open the field that names a checkpoint made where the marker\n"
                              "stands.");
PENLOFT_APP_DOCUMENTED_ACTION(NameThisPath, "Open the field that names the path the marker is on.");
PENLOFT_APP_DOCUMENTED_ACTION(StopNaming,
                              "Close the field a name is being typed in. Escape's, and\n"
                              "escape's alone: page 192 gives escape the menu and nothing else,\n"
                              "and the field is what the menu opened.");

// Find.
PENLOFT_APP_ACTION(Find);
PENLOFT_APP_ACTION(FindAndReplace);
PENLOFT_APP_ACTION(FindNext);
PENLOFT_APP_ACTION(FindPrevious);
PENLOFT_APP_ACTION(UseSelectionForFind);

// Focus and panes.
PENLOFT_APP_ACTION(FocusPenloft);
PENLOFT_APP_ACTION(FocusOutline);
PENLOFT_APP_ACTION(FocusHistory);
PENLOFT_APP_ACTION(FocusComments);
PENLOFT_APP_ACTION(FocusExportAll);
PENLOFT_APP_ACTION(ToggleOutline);
PENLOFT_APP_ACTION(ToggleHistory);
PENLOFT_APP_ACTION(ToggleComments);
PENLOFT_APP_ACTION(ToggleExportAll);

#undef PENLOFT_APP_DOCUMENTED_ACTION
#undef PENLOFT_APP_ACTION

// Made only in code (the menus give each format its own); JSON cannot name a format.
struct ExportTo : ui::ActionOf<ExportTo> {
    // Written out by hand because the macros make structs without fields, and this one carries a
    // format. The prefix and the struct's name must be kept in step here, as no `#Name` does it.
    static constexpr std::string_view kName = "penloft_app::ExportTo";
    static constexpr std::string_view kDocumentation =
        "File ▸ Export To ▸ a format: the penloft as it reads, written to one\n"
        "file through the save dialog (decision 014).";

    // Markdown is what a default-made action carries, so ExportTo() equals
    // ExportTo(ExportFormat::Markdown).
    ExportFormat format = ExportFormat::Markdown;

    ExportTo() = default;
    // Explicit, so a bare format never turns into an action by implicit conversion.
    explicit ExportTo(ExportFormat format_) : format(format_) {}
    // The comparison takes in the format: two exports to different formats are different actions,
    // which lets each menu entry be told from the others.
    bool operator==(const ExportTo&) const = default;

    // Gives either an owned action or a refusal, so a caller must test the result before it takes
    // the pointer.
    static std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> build(
        const nlohmann::json& value);
};

// Has the same shape as ExportTo but is a type of its own: this one opens a pane with the format
// chosen, while ExportTo goes through the save dialog. A handler for one does not get the other.
struct ExportAll : ui::ActionOf<ExportAll> {
    static constexpr std::string_view kName = "penloft_app::ExportAll";
    static constexpr std::string_view kDocumentation =
        "File ▸ Export All To ▸ a format: the Export All pane, opened with that\n"
        "format chosen (decision 014).";

    // Same default as in ExportTo; a change to one does not carry over to the other.
    ExportFormat format = ExportFormat::Markdown;

    ExportAll() = default;
    explicit ExportAll(ExportFormat format_) : format(format_) {}
    bool operator==(const ExportAll&) const = default;

    static std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> build(
        const nlohmann::json& value);
};

}  // namespace penloft::app

namespace penloft::settings {

// The settings actions need a macro of their own because the prefix is a fixed literal:
// NextAppearance becomes "penloft_settings::NextAppearance". The C++ namespace differs as well, so
// the two groups can hold equal struct names without a clash.
#define PENLOFT_SETTINGS_ACTION(Name)                                         \
    struct Name : ui::ActionOf<Name> {                                        \
        static constexpr std::string_view kName = "penloft_settings::" #Name; \
        bool operator==(const Name&) const = default;                         \
    }

PENLOFT_SETTINGS_ACTION(OpenSettings);
PENLOFT_SETTINGS_ACTION(OpenSettingsFile);
PENLOFT_SETTINGS_ACTION(NextAppearance);
PENLOFT_SETTINGS_ACTION(PreviousAppearance);

#undef PENLOFT_SETTINGS_ACTION

}  // namespace penloft::settings
