#include "vorn/state/richtext/style_config.h"

namespace vorn {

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

}  // namespace vorn
