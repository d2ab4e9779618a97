// What the alternatives popup lists for a choice point, one line per take, and the take a
// choice point has in use. Pure functions; any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::alternatives {

// Shared so that the popup's list copies cheaply.
struct AlternativeEntry {
    // One line of at most 56 characters, cut to 55 and "…" when longer.
    std::shared_ptr<const std::string> text;
    // Byte ranges of `text`, never over the "…".
    std::shared_ptr<const std::vector<MarkSpan>> spans;
    core::Ulid take;
    // The label stored for the take, even an empty one; null when none is.
    std::shared_ptr<const std::string> label;
};

// One entry per take of the choice point `alt` under `root`, in order; empty when no choice
// point has that id.
std::vector<AlternativeEntry> entries(const core::DocNode& root,
                                      const core::AltConfiguration& configuration,
                                      const NodeMarks& marks, const core::Ulid& alt);

// The configured take, whether or not the choice point holds it, else its first take; none
// when no choice point has that id or it has no take.
std::optional<core::Ulid> active_take(const core::DocNode& root,
                                      const core::AltConfiguration& configuration,
                                      const core::Ulid& alt);

}  // namespace penloft::shared::alternatives
