/*
 * Thin public wrappers over the container handlers: each call goes to the handler, and its result
 * is turned into the public type. Children found in a map come back as handles, not as values.
 */
#include "vorn/doc/vorn_container.h"

#include "vorn/common/fatal.h"

namespace vorn {

// There is no default case, so the compiler can warn about a handler kind that is not mapped; a
// value outside the enumeration ends in the fatal call.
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

// The handler is tried first; without one the value pointer is dereferenced unchecked, so the
// argument must hold one of the two.
VornItem to_item(ValueOrHandler value) {
    if (const Handler* handler = value.as_handler()) return VornContainer(*handler);
    return *value.as_value();
}

std::optional<VornItem> VornMap::get(std::string_view key) const {
    std::optional<ValueOrHandler> entry = handler_.get(key);
    if (!entry) return std::nullopt;
    return to_item(std::move(*entry));
}

std::vector<TextDelta> VornText::styled_runs() const {
    std::vector<TextDelta> runs = handler_.to_delta();
    // Callers may take each run as an insert without looking; any other kind of delta here is
    // fatal.
    for (const TextDelta& run : runs)
        if (!std::holds_alternative<TextDeltaInsert>(run))
            fatal("a text's styled runs should all be inserts");
    return runs;
}

Result<void, VornError> VornTree::move_before(TreeID target, TreeID sibling) const {
    return handler_.move_before(target, sibling);
}

Result<void, VornError> VornTree::move_after(TreeID target, TreeID sibling) const {
    return handler_.move_after(target, sibling);
}

std::optional<std::string> VornTree::fractional_index_text(TreeID target) const {
    const std::optional<FractionalIndex> key = handler_.get_position(target);
    if (!key) return std::nullopt;
    return to_string(*key);
}

VornMap new_detached_map() {
    return VornMap(MapHandler::new_detached());
}

}  // namespace vorn
