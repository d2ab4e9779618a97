// What a window shows of a document first, its text and its outline's rows, made from the
// document's tree and projection alone, so that it can be made while the engine takes the
// document in. Pure; any thread.
#pragma once

#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::document {

struct OpeningLook {
    DocumentText text;
    outline::EntriesWithLookups outline;
};

// `projection` is the document's own, under its configuration.
OpeningLook opening_look(const core::Document& document, const core::Projection& projection);

}  // namespace penloft::shared::document
