#include "penloft/app/startup/first_document.h"

#include <cstdio>

#include "penloft/app/telemetry/counting.h"

namespace penloft::app::startup {

using shared::document::OpenDocument;

FirstDocument open_first_document(const std::optional<std::string>& path, ui::App& app) {
    if (!path) return {OpenDocument::new_untitled(1), std::nullopt};
    auto opened = OpenDocument::open(*path);
    if (!opened) {
        std::string error = opened.error().message();
        std::fprintf(stderr, "penloft: %s\n", error.c_str());
        return {OpenDocument::new_untitled(1), std::move(error)};
    }
    telemetry::count_event(app, opened->import_source() ? telemetry::TelemetryEvent::DocumentImported
                                                        : telemetry::TelemetryEvent::DocumentOpened);
    return {std::move(*opened), std::nullopt};
}

}  // namespace penloft::app::startup
