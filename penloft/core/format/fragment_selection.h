// The fragment a selection copies: its text, the markers between its blocks and the choice
// points it covers whole, with their takes in use and the marks of what was copied. A pure read
// of the document; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "penloft/core/format/fragment.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"

namespace penloft::core::fragment {

// The projected range [start, end) of `projection`, laid out from `document` under
// `configuration`. A choice point goes whole only with an alt context (the choice points around
// the selection's anchor), and not when the range is exactly its span and the context holds it;
// nodes copied whole keep their ids, text pieces get fresh ones and run together across what is
// only partly selected. None when nothing is selected or the projection names a node the
// document lacks.
std::optional<Fragment> from_selection(const Document& document, const Projection& projection,
                                       const AltConfiguration& configuration, const MarksMap& marks,
                                       uint64_t start, uint64_t end,
                                       const std::optional<std::vector<Ulid>>& alt_context);

}  // namespace penloft::core::fragment
