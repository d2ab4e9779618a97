// Bringing a DocumentText up to date after typing without walking the document again: each
// recorded change of one text node's text is replayed on the text, its regions, blocks, offset
// tables and mark spans. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::spans {

// One change of one text node's text.
struct TextSplice {
    // 1 when the node is shown, so that the splice applies; any other kind is passed over.
    uint32_t kind = 0;
    // In characters of the whole text.
    uint64_t position = 0;
    core::Ulid node;
    std::string inserted;
    // The choice points around the node, outermost first.
    std::vector<core::Ulid> path;
    uint64_t offset_in_node = 0;
    // Characters removed at `position`.
    uint64_t removed = 0;
    // In characters, before the splice.
    uint64_t node_length = 0;
    bool operator==(const TextSplice&) const = default;
};

// `text` after the splices, in the order they happened, with `marks` as they stand after the
// last, edited from `text`; none when one cannot be placed, and the caller builds the text from
// the document.
std::optional<DocumentText> apply(const DocumentText& text, std::span<const TextSplice> splices,
                                  const NodeMarks& marks);
// The same on `text` itself: the [first, end) of the blocks the splices changed; none when one
// cannot be placed, and `text` is then left part-way and must not be read.
std::optional<std::pair<size_t, size_t>> apply_in_place(DocumentText& text,
                                                        std::span<const TextSplice> splices,
                                                        const NodeMarks& marks);

}  // namespace penloft::shared::spans
