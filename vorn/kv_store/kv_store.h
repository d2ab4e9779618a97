// KvStore: the engine's ordered byte-keyed store, as its users see it. A store takes no lock of
// its own: it lives in a KvStoreCell, and callers hold the cell's mutex around every call and
// for the whole life of a scan. A store may be moved to and used from any thread that way.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/bound.h"
#include "vorn/kv_store/iter.h"
#include "vorn/kv_store/shared_bytes.h"

namespace vorn::kv {

struct KvStoreCell;
using SharedKvStore = std::shared_ptr<KvStoreCell>;

// Keys are never empty: an empty key is ignored by writes and absent for reads. An empty value
// is a tombstone: the key has no value, whatever older layers hold.
class KvStore {
public:
    virtual ~KvStore() = default;

    virtual void write_debug(DebugOut& out) const = 0;
    // The key's live value, sharing the stored buffer.
    virtual std::optional<SharedBytes> get(ByteSpan key) const = 0;
    // Stores the pair (a tombstone for an empty value).
    virtual void set(ByteSpan key, SharedBytes value) = 0;
    // Sets the key when its live value has the expected bytes (none: no live value).
    virtual bool compare_and_swap(ByteSpan key, const std::optional<SharedBytes>& expected,
                                  SharedBytes new_value) = 0;
    // The live value, then a tombstone for the key.
    virtual std::optional<SharedBytes> remove(ByteSpan key) = 0;
    virtual bool contains_key(ByteSpan key) const = 0;
    // The live entries within the bounds, from both ends. The pairs stay valid afterwards.
    virtual std::unique_ptr<KvIterator> scan(const Bound& start, const Bound& end) const = 0;
    virtual uint64_t len() const = 0;
    virtual bool is_empty() const = 0;
    // A byte-size estimate of the store.
    virtual uint64_t size() const = 0;
    // The whole store as one block table, or empty bytes when nothing is live to write.
    virtual SharedBytes export_all() = 0;
    // Lays a block table over the store as its newest layer; an empty blob adds nothing. On
    // failure the store is unchanged and the error's display text is returned.
    [[nodiscard]] virtual Result<void, std::string> import_all(SharedBytes blob) = 0;
    // The same without verifying the blocks' checksums.
    [[nodiscard]] virtual Result<void, std::string> import_all_unverified(SharedBytes blob) = 0;
    // A copy under a mutex of its own.
    virtual SharedKvStore clone_store() const = 0;
};

// A store with the mutex that guards it, shared by reference count.
struct KvStoreCell {
    explicit KvStoreCell(std::unique_ptr<KvStore> s) : store(std::move(s)) {}
    std::mutex mutex;
    std::unique_ptr<KvStore> store;
};

inline void debug_fmt(DebugOut& out, const KvStore& store) {
    store.write_debug(out);
}

}  // namespace vorn::kv
