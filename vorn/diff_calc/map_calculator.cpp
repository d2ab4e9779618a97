/*
 * Finds the keys of one map that change, in one of two ways fixed by the mode given to begin_pass.
 * In the recording modes visit_op keeps the winning write per key and calculate_diff hands those
 * over without looking at the source version. In the other modes calculate_diff compares the
 * registers that the history cache holds at the two versions, for the keys noted by visit_op or,
 * with none noted, for the whole map.
 */
#include "vorn/diff_calc/map_calculator.h"

#include <mutex>
#include <tuple>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

bool records_ops(DiffCalcMode mode) {
    return mode == DiffCalcMode::Linear || mode == DiffCalcMode::ImportGreaterUpdates;
}

MapValue register_of(MapValueAt at) {
    return MapValue{std::move(at.value), at.id.lamport, at.id.peer};
}

}  // namespace

void MapCalculator::begin_pass(OpLog&, const VersionVector&, DiffCalcMode mode) {
    changed_.clear();
    fed_keys_.clear();
    mode_ = mode;
}

void MapCalculator::visit_op(OpLog&, const OpInChange& in, const VersionVector*) {
    const MapSet* set = in.op.content.get<MapSet>();
    if (mode_ == DiffCalcMode::Checkout) {
        // The history keeps map sets alone: any other op wrote no key.
        if (set) fed_keys_.insert(set->key);
        return;
    }
    if (!set) fatal("called `Option::unwrap()` on a `None` value");
    // The write's own lamport: with in.lamport 10 and in.start 3 it is 13.
    MapValue candidate{set->value, in.lamport + static_cast<Lamport>(in.start), in.peer};
    auto [it, inserted] = changed_.try_emplace(set->key, std::nullopt);
    const std::optional<MapValue>& existing = it->second;
    // Lamport decides first and peer breaks ties: over a noted (7, peer 1), a write (7, peer 2)
    // wins and (6, peer 9) is passed over.
    if (inserted || !existing ||
        std::tuple(existing->lamp, existing->peer) <= std::tuple(candidate.lamp, candidate.peer)) {
        it->second = std::move(candidate);
    }
}

CalculatedDiff<MapDelta> MapCalculator::calculate_diff(ContainerIdx idx, OpLog& oplog,
                                                       const DiffCalcVersionInfo& info,
                                                       const OnNewContainer& on_new_container) {
    if (records_ops(mode_)) {
        // Taking the mode and the writes out together leaves the calculator in mode Checkout, so
        // another call without a new begin_pass would read the history instead.
        const DiffCalcMode mode = std::exchange(mode_, DiffCalcMode::Checkout);
        return {MapDelta{std::exchange(changed_, {})}, mode};
    }

    // The hook registers children in the arena, which comes after the history lock.
    std::lock_guard lock(oplog.history_mutex());
    HistoryCache& history = oplog.history_cache();
    // Both ways of reading below depend on this index, so it is built when missing, under the lock
    // already held.
    if (!history.checkout_index()) history.build_from_history(true, false);
    MapDelta delta;
    const auto record = [&](const InternalString& key, std::optional<MapValue> value) {
        if (value && value->value && value->value->kind() == VornValue::Kind::Container) {
            on_new_container(value->value->as_container());
        }
        delta.updated.insert_or_assign(key, std::move(value));
    };
    if (!fed_keys_.empty()) {
        // A map that collected many keys over its history costs only the few written between.
        for (const InternalString& key : fed_keys_) {
            auto [from, to] = history.map_values_at(idx, key, info.from_vv, info.to_vv);
            if (!to) {
                // A key with no write at either version gets no entry.
                if (from) record(key, std::nullopt);
            } else if (!from || from->value != to->value) {
                // Values are compared and not the writes' ids, so a key rewritten with an equal
                // value is left out.
                record(key, register_of(std::move(*to)));
            }
        }
        return {std::move(delta), DiffCalcMode::Checkout};
    }
    HashMap<InternalString, MapValueAt> from_state = history.map_state_at(idx, info.from_vv);
    HashMap<InternalString, MapValueAt> to_state = history.map_state_at(idx, info.to_vv);
    for (auto& [key, from_value] : from_state) {
        auto to = to_state.find(key);
        if (to == to_state.end()) {
            record(key, std::nullopt);
            continue;
        }
        MapValueAt to_value = std::move(to->second);
        // Erasing the matched keys leaves in to_state those that the target alone has, for the
        // last loop. From {a:1, b:2} to {b:3, c:4}, a is recorded without a register, b with 3,
        // and then c with 4. The value is moved out first, as the erase destroys it.
        to_state.erase(to);
        if (from_value.value == to_value.value) continue;
        record(key, register_of(std::move(to_value)));
    }
    for (auto& [key, to_value] : to_state)
        record(key, register_of(std::move(to_value)));
    return {std::move(delta), DiffCalcMode::Checkout};
}

void MapCalculator::end_pass() {
    changed_.clear();
    fed_keys_.clear();
    mode_ = DiffCalcMode::Checkout;
}

}  // namespace vorn
