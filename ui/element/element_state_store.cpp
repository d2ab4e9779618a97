#include "ui/element/element_state_store.h"

namespace ui {

std::unique_ptr<ElementStateStore::Box> ElementStateStore::take(const Key& key) {
    // An element reaches its state in several phases of one frame; the latest copy is current.
    for (Map* map : {&current_, &previous_}) {
        auto found = map->find(key);
        if (found == map->end()) continue;
        auto box = std::move(found->second);
        map->erase(found);
        return box;
    }
    return nullptr;
}

void ElementStateStore::end_frame() {
    previous_ = std::move(current_);
    current_.clear();
}

}  // namespace ui
