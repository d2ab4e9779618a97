#include "ui/element/element_state_store.h"

namespace ui {

ElementStateStore::Map::node_type ElementStateStore::take(const KeyView& key) {
    // An element reaches its state in several phases of one frame; the latest copy is current.
    for (Map* map : {&current_, &previous_}) {
        auto found = map->find(key);
        if (found != map->end()) return map->extract(found);
    }
    return {};
}

void ElementStateStore::keep(const GlobalElementId& id, std::type_index type) {
    Map::node_type kept = take(KeyView{&id, type, hash_of(id, type)});
    if (kept) current_.insert(std::move(kept));
}

void ElementStateStore::end_frame() {
    previous_ = std::move(current_);
    current_.clear();
}

}  // namespace ui
