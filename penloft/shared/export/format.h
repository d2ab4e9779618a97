// The formats Export All writes, with the label the export pane shows and the extension of the
// files. Pure functions; any thread.
#pragma once

#include <string_view>

#include "penloft/core/export/export.h"

namespace penloft::shared::export_ {

using ExportFormat = core::export_::Format;

// "Markdown", "Text", "Word (.docx)".
std::string_view format_label(ExportFormat format);
// "md", "txt", "docx".
std::string_view format_extension(ExportFormat format);

}  // namespace penloft::shared::export_
