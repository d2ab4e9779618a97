// What Copy and Cut put on the clipboard: the selection's plain text and its fragment, with the
// fragment written as HTML and as RTF where each writer succeeds. Pure; main thread.
#pragma once

#include <optional>
#include <string>

#include "penloft/canvas/clipboard/clipboard.h"
#include "penloft/core/format/fragment.h"

namespace penloft::canvas::document {

// A writer that fails only leaves its format out.
ClipboardContents contents_for_copy(std::string text, std::optional<core::Fragment> fragment);

}  // namespace penloft::canvas::document
