// What the document view's action listeners compute beside calling the view's operations. The
// listeners themselves are DocumentView::listen_for_actions (view_actions.cpp). Pure functions.
#pragma once

#include <cstdint>

namespace penloft::canvas::document {

// The visual lines a page move steps over in a view `visible_height` high: the lines it shows
// less one, at least one. A height or line height that gives no number counts as no lines.
int64_t page_step(float visible_height, float line_height);

}  // namespace penloft::canvas::document
