/*
 * Settles which document a start shows, so that there is always one: a failed open gives untitled
 * document 1 together with the error text. That stored error later decides both the notice and
 * whether anything is counted.
 */
#include "penloft/app/startup/first_document.h"

#include <cstdio>

#include "penloft/app/telemetry/counting.h"

namespace penloft::app::startup {

using shared::document::OpenDocument;

FirstDocument open_first_document(const std::optional<std::string>& path) {
    if (!path) return {OpenDocument::new_untitled(1), std::nullopt};
    auto opened = OpenDocument::open(*path);
    if (!opened) {
        std::string error = opened.error().message();
        std::fprintf(stderr, "penloft: %s\n", error.c_str());
        return {OpenDocument::new_untitled(1), std::move(error)};
    }
    return {std::move(*opened), std::nullopt};
}

std::optional<std::string> FirstDocument::notice() const {
    if (open_error) return open_error;
    return document.opening_notice();
}

void count_first_document(const FirstDocument& first, bool path_named, ui::App& app) {
    // After a failed open the window shows a new document although a path was named, so nothing is
    // counted.
    if (!path_named || first.open_error) return;
    telemetry::count_event(app, first.document.import_source()
                                    ? telemetry::TelemetryEvent::DocumentImported
                                    : telemetry::TelemetryEvent::DocumentOpened);
}

}  // namespace penloft::app::startup
