// SubscriberSet: the callbacks registered under each key (an entity, an event type, a global),
// called in the order they were registered. Callbacks may subscribe or drop subscriptions of the
// same key while they are being called: one added then is not called this time, one dropped is
// not called any more. Main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ui/core/subscription.h"

namespace ui::detail {

template <class Key, class Callback, class Hash = std::hash<Key>>
class SubscriberSet {
public:
    Subscription insert(const Key& key, Callback callback) {
        auto entry = std::make_shared<Entry>(Entry{std::move(callback), state_->next_id++, true});
        state_->entries[key].push_back(entry);
        return Subscription([weak = std::weak_ptr<State>(state_), key, id = entry->id] {
            if (auto state = weak.lock()) state->remove(key, id);
        });
    }

    // Calls `invoke(callback)` for each live callback of `key`; a callback for which it answers
    // false is removed, as though its subscription had been dropped.
    template <class Invoke>
    void for_each(const Key& key, Invoke&& invoke) {
        auto found = state_->entries.find(key);
        if (found == state_->entries.end()) return;
        auto call = [&](const std::shared_ptr<Entry>& entry) {
            if (entry->live && !invoke(entry->callback)) state_->remove(key, entry->id);
        };
        // Callbacks may change the list under us: walk a copy, without allocating for the
        // usual single subscriber.
        if (found->second.size() == 1) {
            call(std::shared_ptr<Entry>(found->second.front()));
            return;
        }
        auto snapshot = found->second;
        for (const auto& entry : snapshot)
            call(entry);
    }

    bool empty(const Key& key) const {
        auto found = state_->entries.find(key);
        return found == state_->entries.end() || found->second.empty();
    }

private:
    struct Entry {
        Callback callback;
        uint64_t id;
        bool live;
    };
    struct State {
        std::unordered_map<Key, std::vector<std::shared_ptr<Entry>>, Hash> entries;
        uint64_t next_id = 0;

        void remove(const Key& key, uint64_t id) {
            auto found = entries.find(key);
            if (found == entries.end()) return;
            auto& list = found->second;
            auto at = std::find_if(list.begin(), list.end(),
                                   [id](const auto& entry) { return entry->id == id; });
            if (at == list.end()) return;
            (*at)->live = false;
            list.erase(at);
            if (list.empty()) entries.erase(found);
        }
    };

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ui::detail
