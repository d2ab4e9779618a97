/*
 * Gives each export format its label and its file extension, with Markdown's strings for a value
 * outside the enumerators.
 */
#include "penloft/shared/export/format.h"

namespace penloft::shared::export_ {

std::string_view format_label(ExportFormat format) {
    switch (format) {
        case ExportFormat::Markdown:
            return "Markdown";
        case ExportFormat::PlainText:
            return "Text";
        case ExportFormat::Docx:
            return "Word (.docx)";
    }
    // With no default case above, compilers can warn when a new enumerator is not handled.
    return "Markdown";
}

std::string_view format_extension(ExportFormat format) {
    switch (format) {
        case ExportFormat::Markdown:
            return "md";
        case ExportFormat::PlainText:
            return "txt";
        case ExportFormat::Docx:
            return "docx";
    }
    return "md";
}

}  // namespace penloft::shared::export_
