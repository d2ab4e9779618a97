/*
 * Turns event numbers into the names that counts are stored under, and an export format number
 * into its event. Both rest on the order of the enumerators: a name is found by position, and an
 * export event by adding to the first of its group.
 */
#include "penloft/app/telemetry/events.h"

#include <array>

#include "penloft/core/fatal.h"

namespace penloft::app::telemetry {

namespace {

// A new event needs its name at the same position here as in the enum. Changing a name alone parts
// new counts from those already stored under the old one.
constexpr std::array<std::string_view, kEventCount> kEventNames = {
    "app.launched", "writing.active_minutes", "document.created", "document.opened",
    "document.imported", "document.saved", "document.shared", "document.opened_shared",
    "export.markdown", "export.text", "export.word", "export_all.markdown", "export_all.text",
    "export_all.word", "export.copied", "take.forked", "take.cycled", "take.chosen",
    "take.deleted", "take.collapsed", "takes.opened", "takes.stacked", "takes.compared",
    "takes.selected_from_code", "comment.added", "comment.visited", "checkpoint.added",
    "checkpoint.named", "path.continued", "path.named", "pane.outline", "pane.history",
    "pane.comments", "pane.export_all", "find.opened", "find.replaced", "heading.set",
    "mark.toggled", "item.set", "spelling.learned", "spelling.ignored", "spelling.corrected",
    "spelling.toggled", "settings.opened", "settings.file_opened", "update.checked",
    "update.restarted", "feedback.emailed",
};
static_assert(static_cast<size_t>(TelemetryEvent::FeedbackEmailed) + 1 == kEventCount);

}  // namespace

std::string_view event_name(TelemetryEvent event) {
    return kEventNames[static_cast<size_t>(event)];
}

TelemetryEvent export_event(TelemetryEvent first, uint8_t format) {
    // Without the range check, ExportMarkdown (8) with format 3 would land on ExportAllMarkdown
    // (11).
    if ((first != TelemetryEvent::ExportMarkdown && first != TelemetryEvent::ExportAllMarkdown) || format > 2) {
        penloft::fatal("an export event names one of the three formats");
    }
    return static_cast<TelemetryEvent>(static_cast<uint8_t>(first) + format);
}

}  // namespace penloft::app::telemetry
