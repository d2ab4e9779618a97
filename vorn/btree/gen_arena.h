// GenArena: a slot store whose handles survive the reuse of their slots. A handle carries the
// generation of its slot and removing an entry bumps that generation, so a handle to a removed
// entry is recognised as stale instead of reaching whatever took the slot next.
// A plain value, used by one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"

namespace vorn {

// A handle of one entry of a GenArena. Only the arena that returned it can resolve it.
struct GenIndex {
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool operator==(const GenIndex&) const = default;
};

// GenIndex { slot: 3, generation: 1 }
void debug_fmt(DebugOut& out, const GenIndex& index);

template <class T>
class GenArena {
public:
    GenArena() = default;
    GenArena(const GenArena&) = default;
    GenArena& operator=(const GenArena&) = default;
    // The entries and their indexes go with the move; the source is left empty.
    GenArena(GenArena&& other) noexcept
        : entries_(std::exchange(other.entries_, {})),
          free_head_(std::exchange(other.free_head_, kNoSlot)),
          live_(std::exchange(other.live_, 0)) {}
    GenArena& operator=(GenArena&& other) noexcept {
        entries_ = std::exchange(other.entries_, {});
        free_head_ = std::exchange(other.free_head_, kNoSlot);
        live_ = std::exchange(other.live_, 0);
        return *this;
    }

    // Stores `value` in a free slot (a new one when none is free). More than 2^32 - 1 slots is
    // a fatal error.
    GenIndex insert(T value);
    // Room for `slots` slots in all, so that inserting up to that many moves nothing.
    void reserve(size_t slots) { entries_.reserve(slots); }

    // The entry, or nullptr when `index` is stale (its entry was removed).
    T* get(GenIndex index);
    const T* get(GenIndex index) const;
    bool contains(GenIndex index) const { return get(index) != nullptr; }
    // The entry; a stale index is a fatal error.
    T& operator[](GenIndex index);
    const T& operator[](GenIndex index) const;

    // Takes the entry out; its index and every copy of it become stale. A stale index is a
    // fatal error. A slot whose generation has run out is retired rather than reused, so a
    // stale index never becomes valid again.
    T remove(GenIndex index);
    // Removes every entry; all indexes handed out become stale.
    void clear();

    // Live entries.
    size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }

    // Access by bare slot number, for owners that keep slots of entries they know are live.
    // A free slot is a fatal error.
    T& at_slot(uint32_t slot);
    const T& at_slot(uint32_t slot) const;
    GenIndex index_of_slot(uint32_t slot) const;

private:
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    struct Entry {
        uint32_t generation = 0;
        uint32_t next_free = kNoSlot;
        std::optional<T> value;
    };

    const Entry& live_entry(uint32_t slot) const;
    void release(uint32_t slot);

    std::vector<Entry> entries_;
    uint32_t free_head_ = kNoSlot;
    size_t live_ = 0;
};

template <class T>
GenIndex GenArena<T>::insert(T value) {
    uint32_t slot = free_head_;
    if (slot != kNoSlot) {
        free_head_ = entries_[slot].next_free;
    } else {
        if (entries_.size() >= kNoSlot) fatal("arena has run out of slots");
        slot = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    Entry& entry = entries_[slot];
    entry.value.emplace(std::move(value));
    entry.next_free = kNoSlot;
    ++live_;
    return {slot, entry.generation};
}

template <class T>
T* GenArena<T>::get(GenIndex index) {
    return const_cast<T*>(std::as_const(*this).get(index));
}

template <class T>
const T* GenArena<T>::get(GenIndex index) const {
    if (index.slot >= entries_.size()) return nullptr;
    const Entry& entry = entries_[index.slot];
    if (entry.generation != index.generation || !entry.value) return nullptr;
    return &*entry.value;
}

template <class T>
T& GenArena<T>::operator[](GenIndex index) {
    return const_cast<T&>(std::as_const(*this)[index]);
}

template <class T>
const T& GenArena<T>::operator[](GenIndex index) const {
    const T* value = get(index);
    if (value == nullptr) fatal("arena index is stale");
    return *value;
}

template <class T>
T GenArena<T>::remove(GenIndex index) {
    T* value = get(index);
    if (value == nullptr) fatal("arena index is stale");
    T taken = std::move(*value);
    release(index.slot);
    return taken;
}

template <class T>
void GenArena<T>::clear() {
    for (uint32_t slot = 0; slot < entries_.size(); ++slot)
        if (entries_[slot].value) release(slot);
}

template <class T>
T& GenArena<T>::at_slot(uint32_t slot) {
    return const_cast<T&>(std::as_const(*this).at_slot(slot));
}

template <class T>
const T& GenArena<T>::at_slot(uint32_t slot) const {
    return *live_entry(slot).value;
}

template <class T>
GenIndex GenArena<T>::index_of_slot(uint32_t slot) const {
    return {slot, live_entry(slot).generation};
}

template <class T>
const typename GenArena<T>::Entry& GenArena<T>::live_entry(uint32_t slot) const {
    if (slot >= entries_.size() || !entries_[slot].value) fatal("arena slot is free");
    return entries_[slot];
}

template <class T>
void GenArena<T>::release(uint32_t slot) {
    Entry& entry = entries_[slot];
    entry.value.reset();
    --live_;
    if (entry.generation == UINT32_MAX) return;  // retired: its indexes must stay stale
    ++entry.generation;
    entry.next_free = free_head_;
    free_head_ = slot;
}

}  // namespace vorn
