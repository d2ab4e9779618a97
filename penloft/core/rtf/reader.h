// RTF bytes, from a file or the clipboard, as blocks: paragraphs, line breaks, tabs, italic,
// bold, underline and strike, headings named by the stylesheet, and list paragraphs by their
// list text or list override. Everything else is skipped. Pure function; any thread.
#pragma once

#include "penloft/core/import/import_file.h"

namespace penloft::core::rtf {

// Fails only for bytes that do not start "{\rtf1": "not an RTF file". List items all get the
// number 1; whoever numbers the document numbers them again.
import::ReadResult read(vorn::ByteSpan bytes);

}  // namespace penloft::core::rtf
