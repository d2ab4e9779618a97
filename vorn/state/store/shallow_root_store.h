// ShallowRootStore: the container states at the shallow root of a trimmed history, as a shallow
// snapshot brought them: the only place that still holds content made before the root. Shared
// by the document's container store and the op log's history cache; `store` is used under
// `mutex`, which is taken after the history cache's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "vorn/common/container_idx.h"
#include "vorn/common/fatal.h"
#include "vorn/common/version.h"
#include "vorn/kv_store/shared_bytes.h"
#include "vorn/state/store/container_store.h"

namespace vorn {

struct ShallowRootStore {
    ShallowRootStore(Frontiers root_frontiers, kv::SharedBytes root_bytes, ContainerStore states)
        : frontiers(std::move(root_frontiers)),
          bytes(std::move(root_bytes)),
          store(std::move(states)) {}

    // The decoded state of the container at the root; null when the root holds none. The
    // stored entries were checked when they were loaded, so one that does not decode now is a
    // broken invariant (fatal). Caller holds `mutex`.
    ContainerState* state_for_diff(ContainerIdx idx);

    // Calls `visit(idx, state)` for each container of `type` the root holds; its state must be
    // an S (fatal otherwise). Caller holds `mutex`.
    template <class S, class F>
    void for_each_state(ContainerType type, F&& visit) {
        InnerStore& inner = store.inner();
        inner.load_all();
        for (uint32_t slot = 0; slot < inner.slot_count(); ++slot) {
            const ContainerIdx idx = ContainerIdx::from_type_and_slot(type, slot);
            const ContainerWrapper* wrapper = inner.slot(idx);
            if (!wrapper || wrapper->kind() != type) continue;
            const S* state = state_for_diff(idx)->get<S>();
            if (!state) fatal("internal error: entered unreachable code");
            visit(idx, *state);
        }
    }

    const Frontiers frontiers;
    // The shallow-root state blob as stored, its "fr" entry holding `frontiers`.
    const kv::SharedBytes bytes;
    std::mutex mutex;
    ContainerStore store;
};

}  // namespace vorn
