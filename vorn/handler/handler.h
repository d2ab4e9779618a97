// Container handlers: the only way to read and edit one container. An attached handler names a
// container of a document and records each edit in the document's open transaction; a detached
// one keeps its whole content to itself, behind its own mutex, until it is attached. Copies of a
// detached handler share its state. Any thread; attached reads take the state lock, edits the
// transaction slot then the state lock, detached calls only their own mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/cursor.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler_core.h"
#include "vorn/handler/movable_list_handler.h"
#include "vorn/handler/text_handler.h"
#include "vorn/handler/tree_handler.h"

namespace vorn {

class MapHandler {
public:
    explicit MapHandler(AttachedHandler attached);
    static MapHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    // MisuseDetachedContainer ("inner_state") when detached.
    [[nodiscard]] Result<const AttachedHandler*, VornError> inner_state() const;

    [[nodiscard]] Result<void, VornError> insert(std::string_view key, VornValue value) const;
    // Records nothing when the key holds an equal value.
    [[nodiscard]] Result<void, VornError> insert_with_txn(Transaction& txn, std::string_view key,
                                                          VornValue value) const;
    // Records the value even when the key holds an equal one.
    [[nodiscard]] Result<void, VornError> insert_forced(std::string_view key,
                                                        VornValue value) const;
    // Stores a new child container under the key and fills it with the child's content; the
    // attached child comes back.
    [[nodiscard]] Result<Handler, VornError> insert_container_with_txn(Transaction& txn,
                                                                       std::string_view key,
                                                                       Handler child) const;
    [[nodiscard]] Result<Handler, VornError> insert_container(std::string_view key,
                                                              Handler child) const;
    [[nodiscard]] Result<void, VornError> delete_(std::string_view key) const;
    [[nodiscard]] Result<void, VornError> delete_with_txn(Transaction& txn,
                                                          std::string_view key) const;
    std::optional<ValueOrHandler> get(std::string_view key) const;
    std::optional<VornValue> current_value(std::string_view key) const;
    uint64_t len() const;
    VornValue get_value() const;
    VornValue get_deep_value() const;
    // While it stays the same, get_value() does too; none when the state is not loaded or the
    // handler is detached, which tells nothing.
    std::optional<uint64_t> content_stamp() const;

    // Copies this map's entries into the new, empty container `target` of the transaction's
    // document; the attached handler of the copy comes back.
    [[nodiscard]] Result<MapHandler, VornError> attach(Transaction& txn,
                                                       const AttachedHandler& target) const;

    // The handlers this detached container holds (none when attached).
    std::vector<Handler> detached_children() const;
    // Its detached content's identity, or null when attached.
    const void* detached_state() const;

    friend void debug_fmt(DebugOut& out, const MapHandler& handler);

private:
    using State = DetachedState<DetachedMap>;
    explicit MapHandler(std::shared_ptr<State> state);
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

class CounterHandler {
public:
    explicit CounterHandler(AttachedHandler attached);
    static CounterHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    // Any amount, zero and non-finite ones included, is recorded as given.
    [[nodiscard]] Result<void, VornError> increment(double amount) const;
    // The current number as a Double value.
    VornValue get_value() const;
    [[nodiscard]] Result<CounterHandler, VornError> attach(Transaction& txn,
                                                           const AttachedHandler& target) const;

    friend void debug_fmt(DebugOut& out, const CounterHandler& handler);

private:
    using State = DetachedState<double>;
    explicit CounterHandler(std::shared_ptr<State> state);
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

class ListHandler {
public:
    explicit ListHandler(AttachedHandler attached);
    static ListHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    [[nodiscard]] Result<const AttachedHandler*, VornError> inner_state() const;

    uint64_t len() const;
    // Position len appends; past it is OutOfBound.
    [[nodiscard]] Result<void, VornError> insert(uint64_t pos, VornValue value) const;
    [[nodiscard]] Result<void, VornError> insert_with_txn(Transaction& txn, uint64_t pos,
                                                          VornValue value) const;
    [[nodiscard]] Result<Handler, VornError> insert_container(uint64_t pos, Handler child) const;
    [[nodiscard]] Result<Handler, VornError> insert_container_with_txn(Transaction& txn,
                                                                       uint64_t pos,
                                                                       Handler child) const;
    // Removes [pos, pos + len); one op per element, each at pos.
    [[nodiscard]] Result<void, VornError> delete_(uint64_t pos, uint64_t len) const;
    [[nodiscard]] Result<void, VornError> delete_with_txn(Transaction& txn, uint64_t pos,
                                                          uint64_t len) const;
    VornValue get_value() const;
    VornValue get_deep_value() const;
    // None for a detached handler, or when no element is at a position inside the list.
    std::optional<Cursor> get_cursor(uint64_t pos, Side side) const;
    [[nodiscard]] Result<ListHandler, VornError> attach(Transaction& txn,
                                                        const AttachedHandler& target) const;

    // The handlers this detached container holds (none when attached).
    std::vector<Handler> detached_children() const;
    // Its detached content's identity, or null when attached.
    const void* detached_state() const;

    friend void debug_fmt(DebugOut& out, const ListHandler& handler);

private:
    using State = DetachedState<DetachedList>;
    explicit ListHandler(std::shared_ptr<State> state);
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

// A container of a kind this build does not know: its handler only names it.
struct UnknownHandler {
    AttachedHandler attached;
};

class Handler {
public:
    using Kind = ContainerType::Kind;

    Handler(MapHandler map);
    Handler(CounterHandler counter);
    Handler(ListHandler list);
    Handler(TextHandler text);
    Handler(MovableListHandler list);
    Handler(TreeHandler tree);
    Handler(UnknownHandler unknown);

    // An attached handler of the id's kind.
    static Handler new_attached(const ContainerID& id, VornDoc doc);
    // A detached text, map, list, movable list, tree or counter; another type is a fatal error.
    static Handler new_detached(ContainerType type);
    // The same for a container that is gone and made again from its id's kind, which may be one
    // this build does not know: that has no detached form and is refused.
    [[nodiscard]] static Result<Handler, VornError> new_detached_of_kind(ContainerType type);

    Kind kind() const { return kind_; }
    ContainerType container_type() const;
    // Detached handlers report the placeholder id of their kind.
    ContainerID id() const;
    const MapHandler* as_map() const { return std::get_if<MapHandler>(&value_); }
    const CounterHandler* as_counter() const { return std::get_if<CounterHandler>(&value_); }
    const ListHandler* as_list() const { return std::get_if<ListHandler>(&value_); }
    const TextHandler* as_text() const { return std::get_if<TextHandler>(&value_); }
    const MovableListHandler* as_movable_list() const {
        return std::get_if<MovableListHandler>(&value_);
    }
    const TreeHandler* as_tree() const { return std::get_if<TreeHandler>(&value_); }
    VornValue get_deep_value() const;
    // Whether this handler is detached and `state` is its own content or that of a detached
    // container inside it, at any depth.
    bool holds_detached_state(const void* state) const;
    // Whether this handler names `idx` of `doc` or a container that holds it, at any depth.
    bool is_attached_ancestor_of(const VornDoc& doc, ContainerIdx idx) const;
    // Fills the new container `new_id`, just stored by the parent in the transaction, with
    // this handler's content.
    [[nodiscard]] Result<Handler, VornError> attach(Transaction& txn, const AttachedHandler& parent,
                                                    const ContainerID& new_id) const;

    friend void debug_fmt(DebugOut& out, const Handler& handler);

private:
    Kind kind_;
    std::variant<MapHandler, ListHandler, CounterHandler, TextHandler, MovableListHandler,
                 TreeHandler, UnknownHandler>
        value_;
};

// ArgErr when `child` is the detached container `state` or holds it: copying such a container
// would never end.
[[nodiscard]] Result<void, VornError> check_detached_child(const Handler& child, const void* state);
// ArgErr when `child` is the attached `parent` or holds it: its copy would keep copying itself.
[[nodiscard]] Result<void, VornError> check_copy_target(const Handler& child,
                                                        const AttachedHandler& parent);

class ValueOrHandler {
public:
    ValueOrHandler(VornValue value) : value_(std::move(value)) {}
    ValueOrHandler(Handler handler) : value_(std::move(handler)) {}

    const VornValue* as_value() const { return std::get_if<VornValue>(&value_); }
    const Handler* as_handler() const { return std::get_if<Handler>(&value_); }
    // A handler becomes a Container reference to its id.
    VornValue to_value() const;
    // A handler becomes its deep value.
    VornValue get_deep_value() const;

private:
    std::variant<VornValue, Handler> value_;
};

void debug_fmt(DebugOut& out, const ValueOrHandler& value);

}  // namespace vorn
