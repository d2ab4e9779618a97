/*
 * Finds a take's panel by linear scan; the pointer aims into `panels` and dies if that vector
 * reallocates.
 */
#include "penloft/canvas/document/view_records.h"

namespace penloft::canvas::document {

const StackPanel* TakeStack::panel_of(const core::Ulid& take) const {
    for (const auto& panel : panels) {
        if (panel.take == take) return &panel;
    }
    return nullptr;
}

}  // namespace penloft::canvas::document
