// StyleStarts: where the Start anchors of the styles that one diff opens stand, so that the
// diff's End anchors find their starts without a scan of the text. Lives for one application
// of a diff; one thread.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/key_hasher.h"
#include "vorn/state/richtext/richtext_state.h"
#include "vorn/state/richtext/style_op.h"

namespace vorn {

// A place in the text in two units.
struct AnchorIndex {
    uint64_t entity = 0;
    uint64_t event = 0;
    bool operator==(const AnchorIndex&) const = default;
};

// A style as a table key: the same op, or ops equal field by field, are one key.
struct StyleKey {
    richtext::StyleOpRef op;
    friend bool operator==(const StyleKey& a, const StyleKey& b) {
        return a.op == b.op || *a.op == *b.op;
    }
};

void hash_key(KeyHasher& h, const StyleKey& key);

class StyleStarts {
public:
    // A Start anchor of `style` put at `at`; replaces what an equal style had.
    void record(const richtext::StyleOpRef& style, AnchorIndex at);
    // Where the start of the style whose End anchor stands at entity index `end` lies: the
    // recorded place, taken out; else the first Start anchor of the style in the text before
    // `end`; else none.
    std::optional<AnchorIndex> take(const richtext::RichtextState& state,
                                    const richtext::StyleOpRef& style, uint64_t end);

private:
    HashMap<StyleKey, AnchorIndex> starts_;
};

}  // namespace vorn
