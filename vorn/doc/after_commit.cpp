#include "vorn/doc/after_commit.h"

#include <vector>

#include "vorn/state/doc/doc_state.h"

namespace vorn {

void notify_after_commit(EventObserver& observer, VornMutex<DocState>& state) {
    std::vector<StateEvent> events = (*state.lock()).take_events();
    for (StateEvent& event : events)
        observer.emit(std::move(event));
}

}  // namespace vorn
