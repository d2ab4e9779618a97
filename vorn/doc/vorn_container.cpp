#include "vorn/doc/vorn_container.h"

#include "vorn/common/fatal.h"

namespace vorn {

VornContainer::Kind VornContainer::kind() const {
    switch (handler_.kind()) {
        case Handler::Kind::Text:
            return Kind::Text;
        case Handler::Kind::Map:
            return Kind::Map;
        case Handler::Kind::List:
            return Kind::List;
        case Handler::Kind::MovableList:
            return Kind::MovableList;
        case Handler::Kind::Tree:
            return Kind::Tree;
        case Handler::Kind::Counter:
            return Kind::Counter;
        case Handler::Kind::Unknown:
            return Kind::Unknown;
    }
    fatal("internal error: entered unreachable code");
}

VornItem to_item(ValueOrHandler value) {
    if (const Handler* handler = value.as_handler()) return VornContainer(*handler);
    return *value.as_value();
}

std::optional<VornItem> VornMap::get(std::string_view key) const {
    std::optional<ValueOrHandler> entry = handler_.get(key);
    if (!entry) return std::nullopt;
    return to_item(std::move(*entry));
}

VornMap new_detached_map() {
    return VornMap(MapHandler::new_detached());
}

}  // namespace vorn
