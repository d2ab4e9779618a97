// The application's action types are registered here, beside the bindings that start-up links
// in, so that the registry holds all of them before `main`.
#include "penloft/app/keymap/key_maps.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <utility>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/chord_table.h"
#include "ui/kit/actions.h"
#include "ui/kit/input_actions.h"
#include "vorn/common/fatal.h"

namespace penloft::app {

// Refuses whatever the JSON holds. The export format is passed to the constructor in code, as the
// menu's format items do, so this action cannot be named in a key map that builds its actions from
// JSON.
std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> ExportTo::build(
    const nlohmann::json&) {
    return std::unexpected(ui::ActionRefusal{"penloft_app::ExportTo cannot be built from JSON"});
}

// Refused as ExportTo is; the type name in the message tells the two apart.
std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> ExportAll::build(
    const nlohmann::json&) {
    return std::unexpected(ui::ActionRefusal{"penloft_app::ExportAll cannot be built from JSON"});
}

}  // namespace penloft::app

namespace penloft::app::keymap {
namespace {

// Holds one ActionRegistration per listed type, so that constructing a single object constructs
// them all.
template <class... A>
struct Registrations {
    std::tuple<ui::ActionRegistration<A>...> each;
};

// The object matters for its construction, which runs during static initialization; nothing here
// reads it afterwards. An action type added to the application needs its name in this list to be
// registered with the others.
const Registrations<
    NewPenloft, Open, OpenShared, SharePenloft, Save, SaveAs, Rename, CloseWindow, ExportTo,
    ExportAll, CopyMarkdown, ToggleSpellcheck, Minimize, Zoom, OpenAnotherWindow,
    SelectTakesFromCode, OpenApplicationMenu, About, CheckForUpdates, EmailUs, OpenDocs, Hide,
    HideOthers, ShowAll, BringAllToFront, Quit, SelectUp, SelectDown, SelectLeft, SelectRight,
    ActivateRow, ActivateInPlace, CollapseAll, ExpandAll, RowUp, RowDown, CheckRow, ShowRow,
    MarkerBack, MarkerOn, MarkerCheckpointBack, MarkerCheckpointOn, MarkerUp, MarkerDown,
    ContinueFromHere, NameThisCheckpoint, AddACheckpoint, NameThisPath, StopNaming, Find,
    FindAndReplace, FindNext, FindPrevious, UseSelectionForFind, FocusPenloft, FocusOutline,
    FocusHistory, FocusComments, FocusExportAll, ToggleOutline, ToggleHistory, ToggleComments,
    ToggleExportAll, settings::OpenSettings, settings::OpenSettingsFile,
    settings::NextAppearance, settings::PreviousAppearance>
    registrations;

// Makes one binding from a chord that is already in its final form; no chord table is applied
// here. The chords come from the fixed rows below, so one that does not parse is a mistake in the
// program and ends it with the parser's message. An empty `context` gives a binding without a key
// context.
ui::KeyBinding made(std::string_view chord, const ui::Action& action,
                    std::optional<std::string_view> context) {
    auto binding = ui::KeyBinding::make(chord, action.boxed_clone(), context);
    if (!binding) vorn::fatal("a fixed key binding does not parse: " + binding.error().message());
    return std::move(*binding);
}

// One line of a key map, valid only during the call it is written in. Both members refer to things
// outside the row, and `action` usually to a temporary such as Save{} that is gone once that
// call's full expression ends. The functions that take rows therefore clone the action and must
// not keep the row.
struct KeyRow {
    std::string_view chord;
    const ui::Action& action;
};

// Rows are bound from first to last, and the builder keeps the earlier of two equal keystrokes, so
// moving a row up can change which action wins.
void bind_rows(KeymapBuilder& builder, std::initializer_list<KeyRow> rows) {
    for (const KeyRow& row : rows) builder.bind(row.chord, row.action);
}

// Goes round both the chord table and the builder's duplicate check: each row adds exactly one
// binding, even if the list already holds the same keystroke, perhaps in another context. "escape"
// appears this way under both "Outline" and "FindBar".
void append_as_written(std::vector<ui::KeyBinding>& list, std::string_view context,
                       std::initializer_list<KeyRow> rows) {
    for (const KeyRow& row : rows) list.push_back(made(row.chord, row.action, context));
}

// Only joins the lists and keeps their order; equal keystrokes from different lists both stay.
void append(std::vector<ui::KeyBinding>& list, std::vector<ui::KeyBinding> more) {
    std::ranges::move(more, std::back_inserter(list));
}

}  // namespace

// The context is copied into a string of the builder's own, so the caller's view need not outlive
// the constructor.
KeymapBuilder::KeymapBuilder(ChordTable chords, std::optional<std::string_view> context)
    : chords_(std::move(chords)) {
    if (context) context_ = std::string(*context);
}

// The table may turn one chord into several, and each result is checked separately, also against
// those added a moment ago for the same row. If a table gave the same chord for "secondary-f" and
// "cmd-alt-f", Find would keep it, being listed first, and FindAndReplace would lose that chord
// but keep any others it was given.
void KeymapBuilder::bind(std::string_view chord, const ui::Action& action) {
    for (const std::string& here : chords_(chord)) {
        ui::KeyBinding binding = made(here, action, context_);
        // The whole keystroke sequences are compared, and the action plays no part. The context
        // needs no check because all bindings of one builder share it.
        const bool taken = std::ranges::any_of(bindings_, [&](const ui::KeyBinding& earlier) {
            return earlier.keystrokes() == binding.keystrokes();
        });
        if (!taken) bindings_.push_back(std::move(binding));
    }
}

// Callable only on an rvalue, hence the std::move at each call: it empties the builder, which is
// not meant to be used again.
std::vector<ui::KeyBinding> KeymapBuilder::finish() && { return std::move(bindings_); }

// Duplicates are dropped among these rows alone. A keystroke that shell_bindings also yields stays
// in both lists.
std::vector<ui::KeyBinding> global_bindings(const ChordTable& chords) {
    KeymapBuilder builder(chords, std::nullopt);
    bind_rows(builder, {
                           {"secondary-n", NewPenloft{}},
                           {"secondary-o", Open{}},
                           {"secondary-s", Save{}},
                           {"secondary-shift-s", SaveAs{}},
                           {"secondary-w", CloseWindow{}},
                           {"ctrl-cmd-c", CopyMarkdown{}},
                           {"cmd-h", Hide{}},
                           {"alt-cmd-h", HideOthers{}},
                           {"secondary-m", Minimize{}},
                           {"secondary-q", Quit{}},
                           {"secondary-,", settings::OpenSettings{}},
                       });
    return std::move(builder).finish();
}

// Builds the list in sections. The rows without a context go through two builders, so the pane
// keys and the menu and find keys are not checked against each other, and the rows bound as
// written are not checked at all. The order of the sections is the order of the result, so a new
// row belongs in the section whose place and context it needs.
std::vector<ui::KeyBinding> shell_bindings(const ChordTable& chords) {
    KeymapBuilder panes(chords, std::nullopt);
    bind_rows(panes, {
                         {"secondary-1", FocusOutline{}},
                         {"secondary-2", FocusPenloft{}},
                         {"secondary-3", FocusHistory{}},
                         {"secondary-4", FocusComments{}},
                         {"secondary-5", FocusExportAll{}},
                     });
    std::vector<ui::KeyBinding> list = std::move(panes).finish();
    append_as_written(list, "Outline", {{"escape", FocusPenloft{}}});

    // A fresh builder, since finish() has used up the one for the panes.
    KeymapBuilder menu_and_find(chords, std::nullopt);
    bind_rows(menu_and_find, {
                                 {"f10", OpenApplicationMenu{}},
                                 {"ctrl-cmd-s", ToggleOutline{}},
                                 {"secondary-f", Find{}},
                                 {"cmd-alt-f", FindAndReplace{}},
                                 {"cmd-g", FindNext{}},
                                 {"cmd-shift-g", FindPrevious{}},
                                 {"secondary-e", UseSelectionForFind{}},
                             });
    append(list, std::move(menu_and_find).finish());
    // Over the whole bar, so that the keys still work once a click gave a button the keyboard.
    append_as_written(list, "FindBar",
                      {
                          {"escape", ui::Cancel{}},
                          {"secondary-z", ui::input::Undo{}},
                          {"secondary-shift-z", ui::input::Redo{}},
                      });

    append_as_written(list, "Outline",
                      {
                          {"up", SelectUp{}},
                          {"down", SelectDown{}},
                          {"left", SelectLeft{}},
                          {"right", SelectRight{}},
                          {"enter", ActivateRow{}},
                          {"space", ActivateInPlace{}},
                      });
    append(list, history_bindings(chords));
    append_as_written(list, "ExportAllList",
                      {
                          {"up", RowUp{}},
                          {"down", RowDown{}},
                          {"space", CheckRow{}},
                          {"enter", ShowRow{}},
                      });
    return list;
}

// The one map here that gives its builder a context. Its arrows and Escape pass through the chord
// table, unlike the outline's, so what "alt-left" becomes is up to the table.
std::vector<ui::KeyBinding> history_bindings(const ChordTable& chords) {
    KeymapBuilder builder(chords, "History");
    bind_rows(builder, {
                           {"left", MarkerBack{}},
                           {"right", MarkerOn{}},
                           {"alt-left", MarkerCheckpointBack{}},
                           {"alt-right", MarkerCheckpointOn{}},
                           {"up", MarkerUp{}},
                           {"down", MarkerDown{}},
                           {"escape", StopNaming{}},
                       });
    return std::move(builder).finish();
}

// One table serves all three maps, so a portable chord is translated alike in each. The lists are
// joined without a check for duplicates between them; their order is all that sets equal
// keystrokes apart, so it should not be changed lightly.
std::vector<ui::KeyBinding> application_bindings() {
    const ChordTable chords = canvas::actions::platform_keystrokes;
    std::vector<ui::KeyBinding> list = canvas::actions::default_key_bindings(chords);
    append(list, global_bindings(chords));
    append(list, shell_bindings(chords));
    return list;
}

// Kept out of application_bindings, so the caller has to bind this list in a step of its own.
std::vector<ui::KeyBinding> appearance_choice_bindings() {
    std::vector<ui::KeyBinding> list;
    append_as_written(list, "AppearanceChoice",
                      {
                          {"left", settings::PreviousAppearance{}},
                          {"right", settings::NextAppearance{}},
                      });
    return list;
}

}  // namespace penloft::app::keymap
