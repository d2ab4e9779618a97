// StyleConfigMap: per style key, how a style grows when text is typed at its edges. A document
// shares one behind a reader-writer lock (DocConfig); the map itself has no lock.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

// Which edges of a styled range take in text typed right at them.
enum class ExpandType : uint8_t { Before = 0, After = 1, Both = 2, None = 3 };

class StyleConfigMap {
public:
    StyleConfigMap() = default;

    // bold, italic and underline expand After; link, highlight, comment and code expand None;
    // other keys have no entry and there is no default.
    static StyleConfigMap default_rich_text();

    const HashMap<InternalString, ExpandType>& map() const { return map_; }
    // The kind for keys without an entry.
    std::optional<ExpandType> default_style() const { return default_style_; }

private:
    HashMap<InternalString, ExpandType> map_;
    std::optional<ExpandType> default_style_;
};

}  // namespace vorn
