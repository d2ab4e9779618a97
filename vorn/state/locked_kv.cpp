/*
 * Gives access to a shared key-value store by taking its mutex around the work. The simple calls
 * forward one operation to the store inside the handle. The ones that work on many entries read
 * them through a scan over the full key range, and where the scanned store is also the one to
 * change, they finish the scan before the first removal.
 */
#include "vorn/state/locked_kv.h"

#include <mutex>

#include "vorn/kv_store/bound.h"

namespace vorn {

namespace {

// Takes no lock itself: the caller holds the store's mutex for the whole scan. The pairs are moved
// out into a vector, so the result no longer depends on the iterator.
std::vector<kv::KvPair> scan_all(const kv::KvStore& store) {
    std::vector<kv::KvPair> out;
    std::unique_ptr<kv::KvIterator> it = store.scan(kv::Bound::unbounded(), kv::Bound::unbounded());
    while (std::optional<kv::KvPair> pair = it->next())
        out.push_back(std::move(*pair));
    return out;
}

}  // namespace

std::optional<kv::SharedBytes> lock_kv_get(const kv::SharedKvStore& store, ByteSpan key) {
    std::lock_guard lock(store->mutex);
    return store->store->get(key);
}

void lock_kv_set(const kv::SharedKvStore& store, ByteSpan key, kv::SharedBytes value) {
    std::lock_guard lock(store->mutex);
    store->store->set(key, std::move(value));
}

void lock_kv_remove(const kv::SharedKvStore& store, ByteSpan key) {
    std::lock_guard lock(store->mutex);
    store->store->remove(key);
}

bool lock_kv_is_empty(const kv::SharedKvStore& store) {
    std::lock_guard lock(store->mutex);
    return store->store->is_empty();
}

kv::SharedBytes lock_kv_export_all(const kv::SharedKvStore& store) {
    std::lock_guard lock(store->mutex);
    return store->store->export_all();
}

Result<void, std::string> lock_kv_import_all(const kv::SharedKvStore& store, kv::SharedBytes blob) {
    std::lock_guard lock(store->mutex);
    return store->store->import_all(std::move(blob));
}

void lock_kv_remove_same(const kv::SharedKvStore& target, const kv::SharedKvStore& other) {
    // One thread cannot take the same mutex twice, so a store compared with itself is handled
    // apart under a single lock. Its entries all match themselves, hence they are all removed.
    if (target == other) {
        std::lock_guard lock(target->mutex);
        for (const kv::KvPair& pair : scan_all(*target->store))
            target->store->remove(pair.first);
        return;
    }
    std::lock_guard other_lock(other->mutex);
    std::lock_guard target_lock(target->mutex);
    std::unique_ptr<kv::KvIterator> it =
        other->store->scan(kv::Bound::unbounded(), kv::Bound::unbounded());
    while (std::optional<kv::KvPair> pair = it->next()) {
        // A key held by both stores with different values stays in the target.
        std::optional<kv::SharedBytes> held = target->store->get(pair->first);
        if (held && *held == pair->second) target->store->remove(pair->first);
    }
}

void lock_kv_retain_keys(const kv::SharedKvStore& store, const std::set<kv::SharedBytes>& keep) {
    std::lock_guard lock(store->mutex);
    // The set gives the removals their ascending order, and the keys are moved into it because the
    // scanned pairs are not used again.
    std::set<kv::SharedBytes> drop;
    for (kv::KvPair& pair : scan_all(*store->store)) {
        if (!keep.contains(pair.first)) drop.insert(std::move(pair.first));
    }
    for (const kv::SharedBytes& key : drop)
        store->store->remove(key);
}

std::vector<kv::KvPair> lock_kv_entries(const kv::SharedKvStore& store) {
    std::lock_guard lock(store->mutex);
    return scan_all(*store->store);
}

}  // namespace vorn
