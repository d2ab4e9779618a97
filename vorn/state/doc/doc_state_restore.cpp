// Taking back an open transaction's ops: the touched containers built anew at the version the
// transaction began from.
#include <mutex>
#include <utility>

#include "vorn/state/doc/doc_state.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

// Gives the state that a rebuild starts from: a copy of what the shallow root holds for the
// container, or a new empty state when there is no shallow root or it lacks the container. The
// root's mutex is held until the copy is decoded.
Result<ContainerState, VornError> DocState::base_state(ContainerIdx idx) {
    const std::shared_ptr<ShallowRootStore>& root = store_->shallow_root_store();
    if (root) {
        std::lock_guard lock(root->mutex);
        if (const ContainerWrapper* held = root->store.inner().get_mut(idx)) {
            // A copy through its bytes: the root's own state stays for the diff code.
            ContainerWrapper copy = TRY(ContainerWrapper::new_from_bytes(held->encode()));
            TRY(decode_container_state(copy, idx, config_.text_styles, peer_->load()));
            return std::move(*copy.state());
        }
    }
    return ContainerState(idx, config_.text_styles, peer_->load());
}

Result<void, VornError> DocState::restore_before_txn(const HashSet<ContainerIdx>& rebuilt,
                                                     std::vector<CalcContainerDiff> diffs,
                                                     const std::vector<ContainerIdx>& dropped,
                                                     Frontiers version) {
    HashMap<ContainerIdx, ContainerState> built;
    // Every base state is built and every diff applied before the store is touched, so an error on
    // the way returns with the document's states and the open transaction as they were.
    for (const ContainerIdx idx : rebuilt)
        built.emplace(idx, TRY(base_state(idx)));
    for (CalcContainerDiff& entry : diffs) {
        const auto at = built.find(entry.idx);
        InnerDiff* diff = std::get_if<InnerDiff>(&entry.diff);
        // Diffs for containers outside `rebuilt`, and entries that hold no InnerDiff, are passed
        // over.
        if (at == built.end() || !diff) continue;
        TRY(at->second.apply_diff(std::move(*diff), *arena_, entry.mode));
    }

    for (auto& [idx, state] : built)
        store_->replace_state(std::move(state));
    for (const ContainerIdx idx : dropped)
        store_->drop_state(idx);
    // Cached answers about dead containers may rest on the states just replaced or dropped.
    dead_containers_cache_.clear();
    txn_changed_containers_.clear();
    in_txn_ = false;
    frontiers_ = std::move(version);
    return {};
}

}  // namespace vorn
