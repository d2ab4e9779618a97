// What the document view's events count in the usage tally. Main thread only.
#pragma once

#include "penloft/canvas/document/view_records.h"
#include "ui/core/app.h"

namespace penloft::app::shell {

// Writing counts at most once a minute; each other event counts its own usage event. Nothing is
// counted without a tally or with telemetry off.
void count_view_event(ui::App& app, canvas::document::ViewEvent event);

}  // namespace penloft::app::shell
