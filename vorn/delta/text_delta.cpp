/*
 * Instantiates the text rope once, matching the header's extern declaration, and prints and
 * composes its style attributes.
 */
#include "vorn/delta/text_delta.h"

namespace vorn {

template class DeltaRope<TextValuePolicy, TextMeta>;

void debug_fmt(DebugOut& out, const TextMeta& meta) {
    DebugTuple(out, "TextMeta").field(meta.map).finish();
}

void compose_attributes(TextMeta& into, const TextMeta& over) {
    for (const auto& [key, value] : over.map)
        into.map.insert_or_assign(key, value);
}

}  // namespace vorn
