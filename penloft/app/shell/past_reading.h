// The reading pane while the window shows a past version: the reading element over the version's
// prepared text, read-only, in the document view's face. Its shaping cache and last paint record
// live in a state the Shell keeps between frames. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "penloft/canvas/palette.h"
#include "penloft/canvas/reading/reading.h"
#include "ui/element/element.h"

namespace penloft::app::shell {

// A container "reading-pane" holding the element "penloft-reading", scrolled down by `scroll`;
// the wheel over it asks `scroll_by` to move the text by its pixels (positive: down the text).
ui::AnyElement past_reading_pane(std::shared_ptr<const canvas::reading::Reading> reading,
                                 std::shared_ptr<canvas::reading::ReadingState> state,
                                 const canvas::ElementStyle& style, float scroll,
                                 std::function<void(float, ui::App&)> scroll_by);

}  // namespace penloft::app::shell
