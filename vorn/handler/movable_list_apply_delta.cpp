// Applying a list delta to an attached movable list. The walk keeps a mirror of the list, one
// slot per element saying where it came from, so that each move and the final deletes address
// exactly the elements the delta means, in whatever order its deletes, places and moves come.
#include <limits>
#include <optional>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/movable_list_handler.h"
#include "vorn/handler/with_txn.h"

namespace vorn {

namespace {

constexpr uint64_t kPlaced = std::numeric_limits<uint64_t>::max();

struct Slot {
    // The index in the list before the delta; kPlaced for what the walk put in.
    uint64_t old = kPlaced;
    std::optional<ContainerID> child;
    // Deleted by the delta; removed once the walk is done, so that moves can still take it.
    bool doomed = false;
};

class DeltaWalk {
public:
    DeltaWalk(const MovableListHandler& list, Transaction& txn, ContainerRemap& remap,
              const VornValue& before)
        : list_(list), txn_(txn), remap_(remap) {
        uint64_t old = 0;
        for (const VornValue& value : before.as_list()) {
            Slot slot{old++, std::nullopt, false};
            if (value.kind() == VornValue::Kind::Container) slot.child = value.as_container();
            slots_.push_back(std::move(slot));
        }
    }

    // Notes the children that the delta deletes, so that placing one again moves it.
    void note_deleted_children(const ListDeltaRope<VornValue>& delta) {
        uint64_t at = 0;
        for (const auto& item : delta) {
            if (const auto* retain = item.as_retain()) {
                at += retain->len;
                continue;
            }
            const uint64_t end = at + item.as_replace()->delete_;
            for (; at < end; ++at) {
                if (slots_[at].child) deleted_children_.insert_or_assign(*slots_[at].child, at);
            }
        }
    }

    void retain(uint64_t len) {
        for (uint64_t k = 0; k < len; ++k) {
            if (cursor_ >= slots_.size() || slots_[cursor_].old != next_old_)
                fatal("a retained element should stand at the walk position");
            ++cursor_;
            ++next_old_;
        }
    }

    // Steps over deleted elements; one that a move took away already is simply passed.
    void delete_(uint64_t len) {
        for (uint64_t k = 0; k < len; ++k, ++next_old_) {
            if (cursor_ < slots_.size() && slots_[cursor_].old == next_old_) {
                slots_[cursor_++].doomed = true;
            } else if (cursor_ < slots_.size() && slots_[cursor_].old < next_old_) {
                fatal("the elements ahead of the walk should keep their order");
            }
        }
    }

    Result<void, VornError> insert_value(const VornValue& value) {
        TRY(list_.insert_with_txn(txn_, cursor_, value));
        slots_.insert(slots_.begin() + static_cast<ptrdiff_t>(cursor_++), Slot{});
        return {};
    }

    Result<void, VornError> place_container(ContainerID id, bool from_move) {
        // A remap chain never needs more steps than it has entries; a cycle stops there.
        for (size_t step = 0; step < remap_.size() && !deleted_children_.contains(id); ++step) {
            const auto next = remap_.find(id);
            if (next == remap_.end()) break;
            id = next->second;
        }
        if (const auto deleted = deleted_children_.find(id); deleted != deleted_children_.end()) {
            const uint64_t old = deleted->second;
            deleted_children_.erase(deleted);
            return move_here(old);
        }
        if (from_move) {
            for (const Slot& slot : slots_) {
                if (slot.child == id) return {};
            }
        }
        const Handler fresh = TRY(Handler::new_detached_of_kind(id.container_type()));
        const Handler child = TRY(list_.insert_container_with_txn(txn_, cursor_, fresh));
        remap_.insert_or_assign(id, child.id());
        slots_.insert(slots_.begin() + static_cast<ptrdiff_t>(cursor_++),
                      Slot{kPlaced, child.id(), false});
        return {};
    }

    // Removes what the delta deleted and no move took, one call per run of neighbours.
    Result<void, VornError> remove_doomed() {
        uint64_t removed = 0;
        for (size_t i = 0; i < slots_.size();) {
            if (!slots_[i].doomed) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < slots_.size() && slots_[end].doomed)
                ++end;
            TRY(list_.delete_with_txn(txn_, i - removed, end - i));
            removed += end - i;
            i = end;
        }
        return {};
    }

private:
    // Moves the element that stood at `old` to the walk position: one behind the walk ends
    // just before it, one ahead of it lands at it and the walk steps past.
    Result<void, VornError> move_here(uint64_t old) {
        size_t from = 0;
        while (from < slots_.size() && slots_[from].old != old)
            ++from;
        if (from == slots_.size()) fatal("a deleted child should still be in the list");
        Slot slot = slots_[from];
        slot.doomed = false;
        const size_t to = from < cursor_ ? cursor_ - 1 : cursor_;
        TRY(list_.move_with_txn(txn_, from, to));
        slots_.erase(slots_.begin() + static_cast<ptrdiff_t>(from));
        slots_.insert(slots_.begin() + static_cast<ptrdiff_t>(to), std::move(slot));
        if (from >= cursor_) ++cursor_;
        return {};
    }

    const MovableListHandler& list_;
    Transaction& txn_;
    ContainerRemap& remap_;
    std::vector<Slot> slots_;
    HashMap<ContainerID, uint64_t> deleted_children_;
    // The walk position in the list as edited so far.
    size_t cursor_ = 0;
    // The next index of the list before the delta that the walk reaches.
    uint64_t next_old_ = 0;
};

// Refuses, before anything is edited, a delta that reaches past the list or that would insert
// a plain value holding a container reference.
Result<void, VornError> check_delta(const ListDeltaRope<VornValue>& delta, uint64_t len) {
    uint64_t reached = 0;
    for (const auto& item : delta) {
        const uint64_t step = item.is_retain() ? item.as_retain()->len : item.as_replace()->delete_;
        if (__builtin_add_overflow(reached, step, &reached)) reached = kPlaced;
        if (reached > len)
            return std::unexpected(VornError::OutOfBound{reached, len, "apply_delta"});
    }
    for (const auto& item : delta) {
        const auto* replace = item.as_replace();
        if (!replace) continue;
        for (const VornValue& value : replace->value) {
            if (value.kind() != VornValue::Kind::Container)
                TRY(check_value_has_no_container(value));
        }
    }
    return {};
}

}  // namespace

Result<void, VornError> MovableListHandler::apply_delta(const ListDeltaRope<VornValue>& delta,
                                                        ContainerRemap& remap) const {
    TRY(check_delta(delta, len()));
    // A detached list shows every child by the same placeholder id, so moves could not tell
    // its children apart.
    const AttachedHandler* list = TRY(with_state());
    // One transaction hold for the whole walk: no other edit may shift the list under it.
    return with_txn(list->doc, [&](Transaction& txn) -> Result<void, VornError> {
        const VornValue before = get_value();
        // Another edit may have come in before the transaction was held.
        TRY(check_delta(delta, before.as_list().size()));
        DeltaWalk walk(*this, txn, remap, before);
        walk.note_deleted_children(delta);
        for (const auto& item : delta) {
            if (const auto* retain = item.as_retain()) {
                walk.retain(retain->len);
                continue;
            }
            const auto* replace = item.as_replace();
            walk.delete_(replace->delete_);
            for (const VornValue& value : replace->value) {
                if (value.kind() == VornValue::Kind::Container) {
                    TRY(walk.place_container(value.as_container(), replace->attr.from_move));
                } else {
                    TRY(walk.insert_value(value));
                }
            }
        }
        return walk.remove_doomed();
    });
}

}  // namespace vorn
