/*
 * Gives the container kinds one common face: a handler is built from an id or a type, and calls on
 * it are passed to the kind it holds. It also guards nesting, with one walk down through detached
 * content and another up through a document's parents, to refuse a container placed inside itself.
 * Attaching registers the new id in the parent's document and lets the held kind copy its own
 * content there. Plain values are searched for container references, which they may not carry.
 */
#include "vorn/handler/handler.h"

#include <limits>
#include <unordered_set>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/doc/document_record.h"

namespace vorn {

// Out of line: the handlers' variants need ValueOrHandler complete.
Handler::Handler(MapHandler map) : kind_(Kind::Map), value_(std::move(map)) {}
// kind() reads only the tag, so each constructor has to set it to match the alternative it stores.
Handler::Handler(CounterHandler counter) : kind_(Kind::Counter), value_(std::move(counter)) {}
Handler::Handler(ListHandler list) : kind_(Kind::List), value_(std::move(list)) {}
Handler::Handler(TextHandler text) : kind_(Kind::Text), value_(std::move(text)) {}
Handler::Handler(MovableListHandler list) : kind_(Kind::MovableList), value_(std::move(list)) {}
Handler::Handler(TreeHandler tree) : kind_(Kind::Tree), value_(std::move(tree)) {}
Handler::Handler(UnknownHandler unknown) : kind_(Kind::Unknown), value_(std::move(unknown)) {}

// One mutex for the whole process, built on the first call; every caller gets the same one.
std::mutex& detached_links_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Detached containers of one type all share this id, so it cannot tell two of them apart;
// detached_state() gives the identity for that.
ContainerID detached_placeholder_id(ContainerType type) {
    return ContainerID::normal(std::numeric_limits<PeerID>::max(), 0, type);
}

VornError out_of_bound(uint64_t pos, uint64_t len, const char* where) {
    return VornError::OutOfBound{pos, len, std::string("Position: ") + where};
}

// Walks nested lists and maps with its own stack rather than by recursion, so deep nesting cannot
// exhaust the call stack. For {"a": [1, container]} the map pushes the list, the list pushes both
// items, and the container is popped first and refused.
Result<void, VornError> check_value_has_no_container(const VornValue& value) {
    using Kind = VornValue::Kind;
    // Other kinds cannot nest anything, so they return before the stack is allocated.
    if (value.kind() != Kind::List && value.kind() != Kind::Map && value.kind() != Kind::Container)
        return {};
    // Holds pointers into `value`, not copies, so the items must stay in place during the walk.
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
    // Must come before the next statement, which moves `doc` away.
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
        case Kind::MovableList:
            return Handler(MovableListHandler(std::move(attached)));
        case Kind::Tree:
            return Handler(TreeHandler(std::move(attached)));
        // A kind without a handler class of its own still gets a handler, which keeps the id.
        default:
            return Handler(UnknownHandler{std::move(attached)});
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
        case Kind::MovableList:
            return Handler(MovableListHandler::new_detached());
        case Kind::Tree:
            return Handler(TreeHandler::new_detached());
        default:
            fatal("no detached handler of this container type");
    }
}

Result<Handler, VornError> Handler::new_detached_of_kind(ContainerType type) {
    // Tested first because new_detached treats such a type as a fatal error, while here the caller
    // gets an error it can handle.
    if (type.is_unknown())
        return std::unexpected(
            VornError::NotImplemented{"a detached container of an unknown kind"});
    return new_detached(type);
}

ContainerType Handler::container_type() const {
    return id().container_type();
}

// UnknownHandler has no id() of its own, so it needs a separate case; the generic one serves the
// other kinds.
ContainerID Handler::id() const {
    return std::visit(Overloaded{
                          [](const UnknownHandler& unknown) { return unknown.attached.id; },
                          [](const auto& handler) { return handler.id(); },
                      },
                      value_);
}

// Counters and texts hold no child containers, so their plain value is already the deep one. An
// unknown kind cannot be read and gives null.
VornValue Handler::get_deep_value() const {
    return std::visit(Overloaded{
                          [](const MapHandler& map) { return map.get_deep_value(); },
                          [](const ListHandler& list) { return list.get_deep_value(); },
                          [](const CounterHandler& counter) { return counter.get_value(); },
                          [](const TextHandler& text) { return text.get_value(); },
                          [](const MovableListHandler& list) { return list.get_deep_value(); },
                          [](const TreeHandler& tree) { return tree.get_deep_value(); },
                          [](const UnknownHandler&) { return VornValue::null(); },
                      },
                      value_);
}

// Searches from this handler downward, comparing content identities since placeholder ids are
// shared. If A holds B and A is about to go into B, `state` is B's: A does not match, its child B
// does, and the result is true. Attached handlers have no detached identity, so the walk does not
// enter them.
bool Handler::holds_detached_state(const void* state) const {
    std::vector<Handler> pending{*this};
    std::unordered_set<const void*> seen;
    while (!pending.empty()) {
        const Handler next = std::move(pending.back());
        pending.pop_back();
        // Kinds without these hold no containers.
        const void* own = std::visit(
            [](const auto& handler) -> const void* {
                if constexpr (requires { handler.detached_state(); })
                    return handler.detached_state();
                else
                    return nullptr;
            },
            next.value_);
        // A loop made by racing inserts is walked once.
        if (!own || !seen.insert(own).second) continue;
        // Tested before the children are fetched, so a container checked against its own state
        // matches at once.
        if (own == state) return true;
        std::vector<Handler> children = std::visit(
            [](const auto& handler) -> std::vector<Handler> {
                if constexpr (requires { handler.detached_children(); })
                    return handler.detached_children();
                else
                    return {};
            },
            next.value_);
        for (Handler& child : children)
            pending.push_back(std::move(child));
    }
    return false;
}

// First finds the attached form of this handler, null when it is detached, then climbs from `idx`
// through the parents. With map 1 holding list 2 holding map 3, list 2 checked against 3 climbs 3,
// 2 and gives true; map 3 checked against 2 climbs 2, 1 and gives false.
bool Handler::is_attached_ancestor_of(const VornDoc& doc, ContainerIdx idx) const {
    const AttachedHandler* self = std::visit(
        Overloaded{
            [](const UnknownHandler& unknown) -> const AttachedHandler* {
                return &unknown.attached;
            },
            // A counter holds no containers.
            [](const CounterHandler&) -> const AttachedHandler* { return nullptr; },
            [](const MovableListHandler& list) -> const AttachedHandler* {
                const Result<const AttachedHandler*, VornError> attached = list.with_state();
                return attached ? *attached : nullptr;
            },
            [](const auto& handler) -> const AttachedHandler* {
                const Result<const AttachedHandler*, VornError> attached = handler.inner_state();
                return attached ? *attached : nullptr;
            },
        },
        value_);
    // Indexes come from each document's own arena, so equal ones mean the same container only
    // within one document.
    if (!self || self->doc.record() != doc.record()) return false;
    HashSet<ContainerIdx> seen;
    // Starts at `idx` itself, so a container counts as its own ancestor. The set of visited
    // indexes ends the climb should the parents form a loop.
    for (std::optional<ContainerIdx> at = idx; at && seen.insert(*at).second;
         at = doc->arena->get_parent(*at)) {
        if (*at == self->idx) return true;
    }
    return false;
}

// `state` is the content identity of the container about to receive the child. A null one matches
// nothing, so the child passes.
Result<void, VornError> check_detached_child(const Handler& child, const void* state) {
    if (!child.holds_detached_state(state)) return {};
    return std::unexpected(VornError::ArgErr{
        "Cannot insert a detached container into itself or into a container it holds"});
}

// A detached child passes here, having no attached form to compare; check_detached_child covers
// that case.
Result<void, VornError> check_copy_target(const Handler& child, const AttachedHandler& parent) {
    if (!child.is_attached_ancestor_of(parent.doc, parent.idx)) return {};
    return std::unexpected(
        VornError::ArgErr{"Cannot copy a container into itself or into a container it holds"});
}

Result<Handler, VornError> Handler::attach(Transaction& txn, const AttachedHandler& parent,
                                           const ContainerID& new_id) const {
    // The kind's own attach takes an index as well as an id, so the new container is registered
    // before the dispatch.
    const ContainerIdx idx = parent.doc->arena->register_container(new_id);
    const AttachedHandler target{new_id, parent.doc, idx};
    return std::visit(Overloaded{
                          [&](const UnknownHandler&) -> Result<Handler, VornError> {
                              // Nothing is copied for an unknown kind: the result merely names the
                              // new container.
                              return Handler(UnknownHandler{target});
                          },
                          [&](const auto& handler) -> Result<Handler, VornError> {
                              // An error from the kind's attach returns at once; otherwise its
                              // typed handler is wrapped as a Handler again.
                              return Handler(TRY(handler.attach(txn, target)));
                          },
                      },
                      value_);
}

// The kind's variant name with the handler's own form inside; an unknown kind shows nothing of
// its container.
void debug_fmt(DebugOut& out, const Handler& handler) {
    std::visit(Overloaded{
                   [&](const UnknownHandler&) { out.write("Unknown(UnknownHandler)"); },
                   [&](const auto& inner) {
                       // The kind is taken from the id, which a detached handler also has, as its
                       // placeholder carries the type.
                       out.write(to_string(handler.id().container_type()));
                       out.write("(");
                       debug_fmt(out, inner);
                       out.write(")");
                   },
               },
               handler.value_);
}

VornValue ValueOrHandler::to_value() const {
    if (const VornValue* value = as_value()) return *value;
    // The variant holds either a value or a handler, so as_handler() is not null here. For a
    // detached handler the reference carries the placeholder id and cannot lead back to its
    // content.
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
