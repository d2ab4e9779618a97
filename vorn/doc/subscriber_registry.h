// SubscriberRegistry: callbacks kept under ordered keys and called one key at a time, in the
// order they subscribed. Shared by reference count (made by create()); any thread may use it.
// Its lock is never held while a callback runs, so callbacks may release subscriptions (their
// own too), subscribe, and emit again: the same thread re-entering a key it is emitting gets
// CannotEmitEventDueToRecursiveCall, another thread waits until that emission ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <variant>

#include "vorn/common/fatal.h"
#include "vorn/common/result.h"
#include "vorn/doc/lock_notes.h"
#include "vorn/doc/subscription.h"

namespace vorn {

template <class Key, class Callback>
class SubscriberRegistry : public std::enable_shared_from_this<SubscriberRegistry<Key, Callback>> {
    struct PrivateTag {};

public:
    explicit SubscriberRegistry(PrivateTag) {}
    static std::shared_ptr<SubscriberRegistry> create() {
        return std::make_shared<SubscriberRegistry>(PrivateTag{});
    }

    // Registers the callback under `key`, disabled until the returned step runs. Ids grow by
    // one per insertion over all keys and are never reused. Inserted while the key is being
    // emitted, the subscriber is held aside and joins the key when that emission ends: it
    // first hears the next one.
    InsertedSubscriber insert(Key key, Callback callback);
    // insert, then enable.
    Subscription subscribe(Key key, Callback callback) {
        InsertedSubscriber inserted = insert(std::move(key), std::move(callback));
        inserted.enable();
        return std::move(inserted.subscription);
    }

    // One emission over `key`: calls keep(callback) for each enabled subscriber in ascending
    // id; false removes that subscriber at once. Subscriptions released meanwhile are removed
    // when the emission ends (those not yet reached are still called). Waits while another
    // thread emits the key.
    template <class Keep>
    [[nodiscard]] Result<void, CannotEmitEventDueToRecursiveCall> retain(const Key& key,
                                                                         Keep&& keep);

    // No key at all. A key whose last subscriber left during an emission stays, empty.
    bool is_empty() const { return key_count_.load(std::memory_order_acquire) == 0; }
    bool contains_key(const Key& key) const {
        std::lock_guard lock(mutex_);
        return slots_.contains(key);
    }
    bool emitting_on_current_thread(const Key& key) const {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(key);
        if (it == slots_.end()) return false;
        const Emitting* emitting = std::get_if<Emitting>(&it->second);
        return emitting != nullptr && emitting->thread == std::this_thread::get_id();
    }

private:
    // Removes the entry's unsubscribe step unrun when the entry goes, so a later release of
    // its handle does nothing.
    class OwnedSlot {
    public:
        explicit OwnedSlot(std::shared_ptr<UnsubscribeSlot> slot) : slot_(std::move(slot)) {}
        OwnedSlot(OwnedSlot&&) noexcept = default;
        OwnedSlot& operator=(OwnedSlot&&) = delete;
        ~OwnedSlot() {
            if (slot_) slot_->take();
        }

    private:
        std::shared_ptr<UnsubscribeSlot> slot_;
    };

    struct Entry {
        // First, so that it goes after the flag and the callback.
        OwnedSlot slot;
        std::shared_ptr<std::atomic<bool>> enabled;
        Callback callback;
    };
    using Set = std::map<uint64_t, Entry>;
    struct Emitting {
        std::thread::id thread;
    };

    void unsubscribe(const Key& key, uint64_t id);

    mutable std::mutex mutex_;
    // Signalled whenever an emission puts its key back.
    std::condition_variable key_ready_;
    std::map<Key, std::variant<Set, Emitting>> slots_;
    // slots_.size(), stored under the mutex: a commit asks whether anyone listens without it.
    std::atomic<size_t> key_count_ = 0;
    // Subscribers inserted under a key while it is being emitted.
    std::map<Key, Set> held_aside_;
    // Released while their key was being emitted.
    std::set<std::pair<Key, uint64_t>> pending_removals_;
    uint64_t next_id_ = 0;
};

template <class Key, class Callback>
InsertedSubscriber SubscriberRegistry<Key, Callback>::insert(Key key, Callback callback) {
    auto enabled = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    uint64_t id = next_id_++;
    auto slot = std::make_shared<UnsubscribeSlot>([registry = this->weak_from_this(), key, id] {
        if (std::shared_ptr<SubscriberRegistry> live = registry.lock()) {
            live->unsubscribe(key, id);
        }
    });
    Subscription subscription{std::weak_ptr<UnsubscribeSlot>(slot)};
    Entry entry{OwnedSlot(std::move(slot)), enabled, std::move(callback)};
    auto it = slots_.try_emplace(std::move(key), std::in_place_type<Set>).first;
    Set* set = std::get_if<Set>(&it->second);
    if (set == nullptr) set = &held_aside_[it->first];
    set->emplace(id, std::move(entry));
    key_count_.store(slots_.size(), std::memory_order_release);
    return InsertedSubscriber{std::move(subscription), SubscriberEnabler(std::move(enabled))};
}

template <class Key, class Callback>
void SubscriberRegistry<Key, Callback>::unsubscribe(const Key& key, uint64_t id) {
    // Declared before the lock so that the entry (and whatever its callback holds) goes after
    // the lock is released.
    typename Set::node_type removed;
    std::lock_guard lock(mutex_);
    auto it = slots_.find(key);
    if (it == slots_.end()) return;
    Set* set = std::get_if<Set>(&it->second);
    if (set == nullptr) {
        pending_removals_.emplace(key, id);
        return;
    }
    removed = set->extract(id);
    if (set->empty()) slots_.erase(it);
    key_count_.store(slots_.size(), std::memory_order_release);
}

template <class Key, class Callback>
template <class Keep>
Result<void, CannotEmitEventDueToRecursiveCall> SubscriberRegistry<Key, Callback>::retain(
    const Key& key, Keep&& keep) {
    Set taken;
    // The emitting mark is a lock other threads wait for, told to the race checker as one
    // outside `mutex_`; the entry stays put while it is marked.
    const void* mark = nullptr;
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            auto it = slots_.find(key);
            if (it == slots_.end()) return {};
            if (const Emitting* emitting = std::get_if<Emitting>(&it->second)) {
                if (emitting->thread == std::this_thread::get_id()) {
                    return std::unexpected(CannotEmitEventDueToRecursiveCall{});
                }
                // Looks again at least every 10 ms, and at once when a key is put back.
                key_ready_.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
            taken = std::move(std::get<Set>(it->second));
            it->second = Emitting{std::this_thread::get_id()};
            mark = &it->second;
            break;
        }
    }
    lock_notes::before_lock(mark);
    lock_notes::after_lock(mark);
    for (auto it = taken.begin(); it != taken.end();) {
        if (!it->second.enabled->load(std::memory_order_acquire) ||
            keep(std::as_const(it->second.callback))) {
            ++it;
        } else {
            it = taken.erase(it);
        }
    }
    Set removed;
    lock_notes::before_unlock(mark);
    lock_notes::after_unlock(mark);
    {
        std::lock_guard lock(mutex_);
        auto it = slots_.find(key);
        if (it == slots_.end() || !std::holds_alternative<Emitting>(it->second)) {
            fatal("a key under emission lost its emitting mark");
        }
        if (auto held = held_aside_.extract(key)) taken.merge(held.mapped());
        for (auto pending = pending_removals_.lower_bound({key, 0});
             pending != pending_removals_.end() && !(key < pending->first);) {
            if (auto node = taken.extract(pending->second)) removed.insert(std::move(node));
            pending = pending_removals_.erase(pending);
        }
        it->second = std::move(taken);
    }
    key_ready_.notify_all();
    return {};
}

}  // namespace vorn
