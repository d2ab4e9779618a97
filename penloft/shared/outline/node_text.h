// The short plain text that labels an outline row, read from the first nodes of a run, and the
// take a choice point shows. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/shared/shared_text.h"

namespace penloft::shared::outline {

// The index of the take the configuration names, else 0; none for an alt without takes.
std::optional<size_t> take_in_use(const core::AltNode& alt,
                                  const core::AltConfiguration& configuration);

// The run's text through the takes in use, white space runs made one space and trimmed, and
// cut to 59 characters and "…" when longer than 60. Only the nodes up to the one that brings
// the gathered text past 60 characters are read.
SharedText node_text(std::span<const core::DocNode* const> run,
                     const core::AltConfiguration& configuration);

}  // namespace penloft::shared::outline
