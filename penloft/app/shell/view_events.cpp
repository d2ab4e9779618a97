/*
 * Translates what happens in the document view into usage counts. Edits take a path of their own,
 * counted by active minute, while the other events are mapped one to one onto a telemetry event
 * and counted each time.
 */
#include "penloft/app/shell/view_events.h"

#include "penloft/app/telemetry/counting.h"

namespace penloft::app::shell {

namespace {

using canvas::document::ViewEvent;
using telemetry::TelemetryEvent;

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new ViewEvent that lacks a case.
TelemetryEvent usage_event(ViewEvent event) {
    switch (event) {
        // `count_view_event` returns before asking for this one; the case keeps the switch
        // complete.
        case ViewEvent::Edited:
            return TelemetryEvent::WritingActiveMinutes;
        case ViewEvent::Forked:
            return TelemetryEvent::TakeForked;
        case ViewEvent::TakeCycled:
            return TelemetryEvent::TakeCycled;
        case ViewEvent::TakeSelected:
            return TelemetryEvent::TakeChosen;
        case ViewEvent::AlternativeDeleted:
            return TelemetryEvent::TakeDeleted;
        case ViewEvent::Collapsed:
            return TelemetryEvent::TakeCollapsed;
        case ViewEvent::PopupOpened:
            return TelemetryEvent::TakesOpened;
        case ViewEvent::StackOpened:
            return TelemetryEvent::TakesStacked;
        case ViewEvent::CompareOpened:
            return TelemetryEvent::TakesCompared;
        case ViewEvent::HeadingChanged:
            return TelemetryEvent::HeadingSet;
        case ViewEvent::MarkToggled:
            return TelemetryEvent::MarkToggled;
        case ViewEvent::ListChanged:
            return TelemetryEvent::ItemSet;
        case ViewEvent::WordLearned:
            return TelemetryEvent::SpellingLearned;
        case ViewEvent::WordIgnored:
            return TelemetryEvent::SpellingIgnored;
        case ViewEvent::WordReplaced:
            return TelemetryEvent::SpellingCorrected;
        case ViewEvent::CommentReached:
            return TelemetryEvent::CommentVisited;
        case ViewEvent::Replaced:
            return TelemetryEvent::FindReplaced;
    }
    // Reached only by a value that matches no case above; the function must still return
    // something.
    return TelemetryEvent::WritingActiveMinutes;
}

}  // namespace

void count_view_event(ui::App& app, canvas::document::ViewEvent event) {
    // Handled first because typing yields many edits, which would swamp the tally if each one were
    // counted.
    if (event == ViewEvent::Edited) {
        telemetry::count_active_minute(app);
        return;
    }
    telemetry::count_event(app, usage_event(event));
}

}  // namespace penloft::app::shell
