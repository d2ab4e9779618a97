#include "vorn/handler/handler.h"

#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

// Out of line: the handlers' variants need ValueOrHandler complete.
Handler::Handler(MapHandler map) : kind_(Kind::Map), value_(std::move(map)) {}
Handler::Handler(CounterHandler counter) : kind_(Kind::Counter), value_(std::move(counter)) {}
Handler::Handler(ListHandler list) : kind_(Kind::List), value_(std::move(list)) {}
Handler::Handler(TextHandler text) : kind_(Kind::Text), value_(std::move(text)) {}
Handler::Handler(TreeHandler tree) : kind_(Kind::Tree), value_(std::move(tree)) {}
Handler::Handler(Kind kind, KindOnlyHandler other) : kind_(kind), value_(std::move(other)) {}

ContainerID detached_placeholder_id(ContainerType type) {
    return ContainerID::normal(std::numeric_limits<PeerID>::max(), 0, type);
}

Result<void, VornError> check_value_has_no_container(const VornValue& value) {
    using Kind = VornValue::Kind;
    if (value.kind() != Kind::List && value.kind() != Kind::Map && value.kind() != Kind::Container)
        return {};
    std::vector<const VornValue*> stack{&value};
    while (!stack.empty()) {
        const VornValue* next = stack.back();
        stack.pop_back();
        switch (next->kind()) {
            case Kind::List:
                for (const VornValue& item : next->as_list())
                    stack.push_back(&item);
                break;
            case Kind::Map:
                for (const auto& [key, item] : next->as_map())
                    stack.push_back(&item);
                break;
            case Kind::Container:
                return std::unexpected(VornError::ArgErr{
                    "Cannot use a VornValue::Container as a regular value. To create a child "
                    "container, use insert_container/set_container, or ensure_mergeable_* on maps "
                    "for mergeable children"});
            default:
                break;
        }
    }
    return {};
}

Handler Handler::new_attached(const ContainerID& id, VornDoc doc) {
    const ContainerIdx idx = doc->arena->register_container(id);
    AttachedHandler attached{id, std::move(doc), idx};
    switch (id.container_type().kind()) {
        case Kind::Map:
            return Handler(MapHandler(std::move(attached)));
        case Kind::Counter:
            return Handler(CounterHandler(std::move(attached)));
        case Kind::List:
            return Handler(ListHandler(std::move(attached)));
        case Kind::Text:
            return Handler(TextHandler(std::move(attached)));
        case Kind::Tree:
            return Handler(TreeHandler(std::move(attached)));
        default:
            return Handler(id.container_type().kind(), KindOnlyHandler{std::move(attached)});
    }
}

Handler Handler::new_detached(ContainerType type) {
    switch (type.kind()) {
        case Kind::Map:
            return Handler(MapHandler::new_detached());
        case Kind::Counter:
            return Handler(CounterHandler::new_detached());
        case Kind::List:
            return Handler(ListHandler::new_detached());
        case Kind::Text:
            return Handler(TextHandler::new_detached());
        case Kind::Tree:
            return Handler(TreeHandler::new_detached());
        default:
            fatal("no detached handler of this container type");
    }
}

ContainerType Handler::container_type() const {
    return id().container_type();
}

ContainerID Handler::id() const {
    return std::visit(Overloaded{
                          [](const KindOnlyHandler& other) { return other.attached.id; },
                          [](const auto& handler) { return handler.id(); },
                      },
                      value_);
}

VornValue Handler::get_deep_value() const {
    return std::visit(Overloaded{
                          [](const MapHandler& map) { return map.get_deep_value(); },
                          [](const ListHandler& list) { return list.get_deep_value(); },
                          [](const CounterHandler& counter) { return counter.get_value(); },
                          [](const TextHandler& text) { return text.get_value(); },
                          [](const TreeHandler& tree) { return tree.get_deep_value(); },
                          [this](const KindOnlyHandler& other) {
                              if (kind_ == Kind::Unknown) return VornValue::null();
                              const AttachedHandler& attached = other.attached;
                              return attached.doc->state->lock()->get_deep_value_of(attached.idx);
                          },
                      },
                      value_);
}

Result<Handler, VornError> Handler::attach(Transaction& txn, const AttachedHandler& parent,
                                           const ContainerID& new_id) const {
    const ContainerIdx idx = parent.doc->arena->register_container(new_id);
    const AttachedHandler target{new_id, parent.doc, idx};
    return std::visit(Overloaded{
                          [&](const MapHandler& map) -> Result<Handler, VornError> {
                              return Handler(TRY(map.attach(txn, target)));
                          },
                          [&](const CounterHandler& counter) -> Result<Handler, VornError> {
                              return Handler(TRY(counter.attach(txn, target)));
                          },
                          [&](const ListHandler& list) -> Result<Handler, VornError> {
                              return Handler(TRY(list.attach(txn, target)));
                          },
                          [&](const TextHandler&) -> Result<Handler, VornError> {
                              return std::unexpected(VornError::NotImplemented{"attach"});
                          },
                          [&](const TreeHandler& tree) -> Result<Handler, VornError> {
                              return Handler(TRY(tree.attach(txn, target)));
                          },
                          [&](const KindOnlyHandler&) -> Result<Handler, VornError> {
                              if (kind_ != Kind::Unknown)
                                  return std::unexpected(VornError::NotImplemented{"attach"});
                              return Handler(kind_, KindOnlyHandler{target});
                          },
                      },
                      value_);
}

void debug_fmt(DebugOut& out, const Handler& handler) {
    std::visit(Overloaded{
                   [&](const KindOnlyHandler& other) {
                       const std::string id = to_string(other.attached.id);
                       switch (handler.kind_) {
                           case Handler::Kind::MovableList:
                               out.write("MovableListHandler ").write(id);
                               break;
                           default:
                               out.write("UnknownHandler ").write(id);
                               break;
                       }
                   },
                   [&](const auto& inner) { debug_fmt(out, inner); },
               },
               handler.value_);
}

VornValue ValueOrHandler::to_value() const {
    if (const VornValue* value = as_value()) return *value;
    return VornValue::from_container(as_handler()->id());
}

VornValue ValueOrHandler::get_deep_value() const {
    if (const VornValue* value = as_value()) return *value;
    return as_handler()->get_deep_value();
}

void debug_fmt(DebugOut& out, const ValueOrHandler& value) {
    if (const VornValue* plain = value.as_value()) {
        out.write("Value(").value(*plain).write(")");
    } else {
        out.write("Handler(").value(*value.as_handler()).write(")");
    }
}

}  // namespace vorn
