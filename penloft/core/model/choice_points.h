// The choice point around a caret, and the stretch of nodes a fork of a selection covers, both
// found on the plain document and its projection. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/session/errors.h"

namespace penloft::core {

struct AltAtOffset {
    Ulid alt;
    // Its children, in order.
    std::vector<Ulid> takes;
    // 1-based; 1 when the configuration names no take among them.
    size_t take_in_use = 1;
    bool operator==(const AltAtOffset&) const = default;
};

// The nearest alt around the text at `offset` or just before it; the alt of `preferred` (the
// caret's text node) wins when it is one of those texts. `projection` lays out `root` under
// `configuration`.
std::optional<AltAtOffset> alt_at_offset(const DocNode& root, const AltConfiguration& configuration,
                                         const Projection& projection, uint64_t offset,
                                         const std::optional<Ulid>& preferred);

struct ForkRange {
    Ulid first;
    Ulid last;
    // A char offset in `first`; 0 when it is an alt.
    uint64_t start_offset = 0;
    // A char offset in the last text the selection overlaps.
    uint64_t end_offset = 0;
    // The selection overlaps exactly one text entry.
    bool single = false;
    bool operator==(const ForkRange&) const = default;
};

enum class SelectionEnd : uint8_t { Start, End };

// The outermost alt around this end's node, below the nodes both ends share, that the
// selection covers completely on this side of `offset`; none when there is no such alt. Each
// end is given by the ULIDs from the root down to its node's parent.
std::optional<Ulid> lift_end(const Document& document, std::span<const TextEntry> entries,
                             std::span<const Ulid> this_parents, std::span<const Ulid> other_parents,
                             uint64_t offset, SelectionEnd side);

// The sibling nodes a fork of the selection [start, end) covers: an end that takes in a whole
// alt lifts to that alt. Fails when no text is selected or the ends have different parents.
[[nodiscard]] std::expected<ForkRange, ForkError> fork_range(const Document& document,
                                                             std::span<const TextEntry> entries,
                                                             uint64_t start, uint64_t end);

}  // namespace penloft::core
