// The document the first window shows: the one named on the command line, or a new untitled
// one when none was named or it could not be opened. Main thread only.
#pragma once

#include <optional>
#include <string>

#include "penloft/shared/document/open_document.h"

namespace ui {
class App;
}

namespace penloft::app::startup {

struct FirstDocument {
    shared::document::OpenDocument document;
    // The open error's text, for the first window to show, when a named path failed.
    std::optional<std::string> open_error;

    // What the first window shows from the start: the open error, else what opening the file
    // could not keep and where the damaged file went, and what its import read otherwise.
    std::optional<std::string> notice() const;
};

// A failure is also written to standard error as "penloft: " and its text.
FirstDocument open_first_document(const std::optional<std::string>& path);

// A named document that opened counts "document.imported" or "document.opened" where counting is
// on; a new one counts nothing.
void count_first_document(const FirstDocument& first, bool path_named, ui::App& app);

}  // namespace penloft::app::startup
