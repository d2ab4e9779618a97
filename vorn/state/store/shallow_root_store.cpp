/*
 * Looks up a container's wrapper in the shallow-root store, decodes its whole state in place if
 * that is still to do, and hands out a pointer into the wrapper, not a copy.
 */
#include "vorn/state/store/shallow_root_store.h"

#include "vorn/common/fatal.h"

namespace vorn {

ContainerState* ShallowRootStore::state_for_diff(ContainerIdx idx) {
    ContainerWrapper* wrapper = store.inner().get_mut(idx);
    if (!wrapper) return nullptr;
    if (!decode_container_state(*wrapper, idx, store.config().text_styles, store.peer()))
        fatal("called `Result::unwrap()` on an `Err` value");
    ContainerState* state = wrapper->state();
    if (!state)
        fatal("internal error: entered unreachable code: ContainerWrapper state should be decoded");
    return state;
}

}  // namespace vorn
