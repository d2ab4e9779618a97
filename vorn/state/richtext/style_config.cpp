/*
 * Turns the kind of growth set for a style key into the flag byte stored with its ops. A lookup
 * finds the kind by the key's base part, falls back to the default, and then adjusts the result
 * for a null value.
 */
#include "vorn/state/richtext/style_config.h"

#include "vorn/common/fatal.h"

namespace vorn {

TextStyleInfo text_style_info(ExpandType type, bool value_is_null) {
    constexpr uint8_t kAlways = 0x80;
    constexpr uint8_t kBefore = 0x02;
    constexpr uint8_t kAfter = 0x04;
    switch (type) {
        case ExpandType::Before:
            return TextStyleInfo(kAlways | kBefore);
        case ExpandType::After:
            return TextStyleInfo(kAlways | kAfter);
        case ExpandType::Both:
            return TextStyleInfo(value_is_null ? kAlways : kAlways | kBefore | kAfter);
        case ExpandType::None:
            break;
    }
    // For None a null value sets both edge flags, 0x86, and another value leaves 0x80. Before and
    // After give the same byte for either.
    return TextStyleInfo(value_is_null ? kAlways | kBefore | kAfter : kAlways);
}

StyleConfigMap StyleConfigMap::default_rich_text() {
    StyleConfigMap config;
    for (const char* key : {"bold", "italic", "underline"}) {
        config.map_.emplace(InternalString(key), ExpandType::After);
    }
    for (const char* key : {"link", "highlight", "comment", "code"}) {
        config.map_.emplace(InternalString(key), ExpandType::None);
    }
    return config;
}

void StyleConfigMap::insert(InternalString key, ExpandType type) {
    // Lookups cut the key at its first ':', so an entry holding one could not be found.
    if (key.as_str().find(':') != std::string_view::npos) {
        fatal("style key should not contain ':'");
    }
    map_.insert_or_assign(std::move(key), type);
}

std::optional<TextStyleInfo> StyleConfigMap::get(const InternalString& key,
                                                 bool value_is_null) const {
    const std::string_view text = key.as_str();
    // "comment:42" is looked up as "comment". Without a ':' find returns npos and substr keeps the
    // whole key.
    const std::string_view lookup = text.substr(0, text.find(':'));
    const auto entry = map_.find(lookup);
    std::optional<ExpandType> type = default_style_;
    if (entry != map_.end()) type = entry->second;
    if (!type) return std::nullopt;
    return text_style_info(*type, value_is_null);
}

}  // namespace vorn
