// TelemetryEvent: the closed list of 48 anonymous usage events, counted per UTC day. Files and
// reports carry an event's name, never its number. Constants; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace penloft::app::telemetry {

enum class TelemetryEvent : uint8_t {
    AppLaunched,
    WritingActiveMinutes,
    DocumentCreated,
    DocumentOpened,
    DocumentImported,
    DocumentSaved,
    DocumentShared,
    DocumentOpenedShared,
    // The three exports and the three exports of the pane each in the order Markdown, text,
    // Word, so that a site adds its export format number to the first.
    ExportMarkdown,
    ExportText,
    ExportWord,
    ExportAllMarkdown,
    ExportAllText,
    ExportAllWord,
    ExportCopied,
    TakeForked,
    TakeCycled,
    TakeChosen,
    TakeDeleted,
    TakeCollapsed,
    TakesOpened,
    TakesStacked,
    TakesCompared,
    TakesSelectedFromCode,
    CommentAdded,
    CommentVisited,
    CheckpointAdded,
    CheckpointNamed,
    PathContinued,
    PathNamed,
    PaneOutline,
    PaneHistory,
    PaneComments,
    PaneExportAll,
    FindOpened,
    FindReplaced,
    HeadingSet,
    MarkToggled,
    ItemSet,
    SpellingLearned,
    SpellingIgnored,
    SpellingCorrected,
    SpellingToggled,
    SettingsOpened,
    SettingsFileOpened,
    UpdateChecked,
    UpdateRestarted,
    FeedbackEmailed,
};

inline constexpr size_t kEventCount = 48;

// "app.launched", "writing.active_minutes", ...
std::string_view event_name(TelemetryEvent event);

// The export event of `first` (ExportMarkdown or ExportAllMarkdown) for format number 0
// (Markdown), 1 (text) or 2 (Word).
TelemetryEvent export_event(TelemetryEvent first, uint8_t format);

}  // namespace penloft::app::telemetry
