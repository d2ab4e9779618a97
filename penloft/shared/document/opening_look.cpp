/*
 * Pairs a document's text, read through the given projection, with its outline rows, which come
 * from the document alone.
 */
#include "penloft/shared/document/opening_look.h"

#include "penloft/shared/alternatives/text_of.h"

namespace penloft::shared::document {

OpeningLook opening_look(const core::Document& document, const core::Projection& projection) {
    return {alternatives::text_of(document.root, document.configuration, document.marks, projection),
            outline::entries_with_lookups(document)};
}

}  // namespace penloft::shared::document
