// RTF bytes, from a file or the clipboard, as blocks: paragraphs, line breaks, tabs, symbol
// words, italic, bold, underline and strike, headings named by the stylesheet or by outline
// level, list paragraphs by their list text or list override, and each table row as one block
// of its cells parted by tabs. Field results show only where their field does; everything else
// is skipped. Pure function; any thread.
#pragma once

#include "penloft/core/import/import_file.h"

namespace penloft::core::rtf {

// Fails only for bytes that do not start "{\rtf1": "not an RTF file". List items all get the
// number 1; whoever numbers the document numbers them again.
import::ReadResult read(vorn::ByteSpan bytes);

}  // namespace penloft::core::rtf
