/*
 * Keeps a running number in one of two places: a mutex-guarded double while detached, or the
 * document's state once attached. An attached increment becomes an op in a transaction, while a
 * detached one adds in place and records nothing. Attaching carries the sum over as a single op.
 */
#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/with_txn.h"
#include "vorn/state/counter_state.h"

namespace vorn {

CounterHandler::CounterHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
CounterHandler::CounterHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

CounterHandler CounterHandler::new_detached() {
    return CounterHandler(std::make_shared<State>());
}

ContainerID CounterHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    return detached_placeholder_id(ContainerType::Counter);
}

Result<void, VornError> CounterHandler::increment(double amount) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        (*detached)->value += amount;
        return {};
    }
    const AttachedHandler& counter = std::get<AttachedHandler>(inner_);
    return with_txn(counter.doc, [&](Transaction& txn) {
        return txn.apply_local_op(*counter.doc, counter.idx,
                                  FutureContent(FutureContent::Counter{amount}),
                                  EventHint::Counter{amount});
    });
}

// An attached read holds the state lock until it returns, so a caller already holding that lock
// must not call this.
VornValue CounterHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        return VornValue::from_double((*detached)->value);
    }
    const AttachedHandler& counter = std::get<AttachedHandler>(inner_);
    auto state = counter.doc->state->lock();
    Result<std::optional<VornValue>, VornError> value = state->store().try_get_value(counter.idx);
    if (!value) fatal("a stored counter state should decode");
    // The store may have no value for this counter, which then reads as 0.0; only a failed read is
    // fatal.
    return value->value_or(VornValue::from_double(0.0));
}

Result<CounterHandler, VornError> CounterHandler::attach(Transaction& txn,
                                                         const AttachedHandler& target) const {
    // Read before the mutex is taken below, since get_value locks the same mutex itself.
    // Increments of 2 and 3 made while detached arrive as one op of 5.
    const VornValue value = get_value();
    const CounterHandler copy(target);
    // A new counter already reads 0.0, so a zero sum needs no op. NaN differs from 0.0 and is
    // recorded.
    if (value.as_double() != 0.0)
        TRY(txn.apply_local_op(*target.doc, target.idx,
                               FutureContent(FutureContent::Counter{value.as_double()}),
                               EventHint::Counter{value.as_double()}));
    // Reached only when the op succeeded, so a failed attach leaves no link to the target.
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        (*detached)->attached = target;
    }
    return copy;
}

void debug_fmt(DebugOut& out, const CounterHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("CounterHandler ").write(to_string(attached->id));
    } else {
        out.write("CounterHandler Detached");
    }
}

}  // namespace vorn
