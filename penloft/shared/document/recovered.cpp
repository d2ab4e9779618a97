/*
 * Builds a document by moving recovered parts over a baseline; members not assigned or reset here
 * keep the baseline's values.
 */
#include "penloft/shared/document/open_document.h"

namespace penloft::shared::document {

OpenDocument OpenDocument::recovered(OpenDocument baseline, RecoveredParts parts) {
    OpenDocument document = std::move(baseline);
    document.path_ = std::move(parts.path);
    document.import_source_ = std::move(parts.import_source);
    document.name_ = std::move(parts.name);
    document.engine_bytes_ = std::move(parts.engine_bytes);
    document.history_ = std::move(parts.history);
    // Reset only after the move, which would otherwise bring the baseline's own values back.
    document.loaded_peer_.reset();
    document.memo_.reset();
    document.recovery_.reset();
    document.history_unreadable_ = false;
    return document;
}

}  // namespace penloft::shared::document
