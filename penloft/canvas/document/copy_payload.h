// What Copy and Cut put on the clipboard: the selection's fragment, written as plain text, HTML
// and RTF where each writer succeeds. Pure; main thread.
#pragma once

#include <optional>
#include <string>

#include "penloft/canvas/clipboard/clipboard.h"
#include "penloft/core/format/fragment.h"

namespace penloft::canvas::document {

// A writer that fails only leaves its format out; `text`, the selection's characters, stands for
// the plain text when there is no fragment or its writer fails.
ClipboardContents contents_for_copy(std::string text, std::optional<core::Fragment> fragment);

}  // namespace penloft::canvas::document
