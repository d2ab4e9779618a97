// StyleConfigMap: per style key, how a style grows when text is typed at its edges. A document
// shares one behind a reader-writer lock (DocConfig); the map itself has no lock.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/text_style_info.h"

namespace vorn {

// Which edges of a styled range take in text typed right at them.
enum class ExpandType : uint8_t { Before = 0, After = 1, Both = 2, None = 3 };

// The flag byte stored in a style op of this kind (bit 7 always set). A null value removes a
// style, so Both and None trade places for it.
TextStyleInfo text_style_info(ExpandType type, bool value_is_null);

class StyleConfigMap {
public:
    StyleConfigMap() = default;

    // bold, italic and underline expand After; link, highlight, comment and code expand None;
    // other keys have no entry and there is no default.
    static StyleConfigMap default_rich_text();

    const HashMap<InternalString, ExpandType>& map() const { return map_; }
    // The kind for keys without an entry.
    std::optional<ExpandType> default_style() const { return default_style_; }
    void set_default_style(std::optional<ExpandType> type) { default_style_ = type; }

    // Adds or replaces a key's kind. A key holding ':' is a fatal error.
    void insert(InternalString key, ExpandType type);
    // The flag byte for a style of `key`: the entry of the text before its first ':' (the whole
    // key without one), else the default; none when neither is there.
    std::optional<TextStyleInfo> get(const InternalString& key, bool value_is_null) const;

private:
    HashMap<InternalString, ExpandType> map_;
    std::optional<ExpandType> default_style_;
};

}  // namespace vorn
