// Single steps on a shared key-value store: each takes the store's mutex, does its work and lets
// the mutex go, so no caller holds it across a call into anything else. The combined steps
// collect under the lock first and change the store afterwards, never while scanning it.
// Any thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/result.h"
#include "vorn/kv_store/kv_store.h"
#include "vorn/kv_store/shared_bytes.h"

namespace vorn {

std::optional<kv::SharedBytes> lock_kv_get(const kv::SharedKvStore& store, ByteSpan key);
void lock_kv_set(const kv::SharedKvStore& store, ByteSpan key, kv::SharedBytes value);
void lock_kv_remove(const kv::SharedKvStore& store, ByteSpan key);
bool lock_kv_is_empty(const kv::SharedKvStore& store);
kv::SharedBytes lock_kv_export_all(const kv::SharedKvStore& store);
// The store's own result: the error is its display text.
[[nodiscard]] Result<void, std::string> lock_kv_import_all(const kv::SharedKvStore& store,
                                                           kv::SharedBytes blob);

// Removes from `target` every key that `other` holds with byte-identical value. The same store
// given twice is emptied. Takes `other`'s mutex before `target`'s.
void lock_kv_remove_same(const kv::SharedKvStore& target, const kv::SharedKvStore& other);
// Removes every key not in `keep`, in ascending key order.
void lock_kv_retain_keys(const kv::SharedKvStore& store, const std::set<kv::SharedBytes>& keep);
// Every live entry in key order.
std::vector<kv::KvPair> lock_kv_entries(const kv::SharedKvStore& store);

}  // namespace vorn
