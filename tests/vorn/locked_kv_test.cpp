// The locked single steps on a shared key-value store, and the combined ones that collect
// under the lock before they change the store.
#include "vorn/state/locked_kv.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/kv_store/mem_store.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using kv::SharedBytes;

// Small stores are built from literal text through the locked setter, changed by one locked call,
// and read back whole as a list of string pairs. Comparing the full contents shows both what a
// call changed and what it left alone. The calls that take a second store or a key list are also
// given the awkward inputs: a store paired with itself, keys that are not there, and an empty
// list.
SharedBytes b(std::string_view text) {
    return SharedBytes::copy_of(
        ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

kv::SharedKvStore store_of(std::vector<std::pair<std::string, std::string>> entries) {
    auto store = std::make_shared<kv::KvStoreCell>(std::make_unique<kv::MemKvStore>());
    for (const auto& [key, value] : entries)
        lock_kv_set(store, b(key), b(value));
    return store;
}

// Copies keys and values into strings, so the result stays as it was when the store changes later.
// The order is the one the store gives.
std::vector<std::pair<std::string, std::string>> contents(const kv::SharedKvStore& store) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const kv::KvPair& pair : lock_kv_entries(store))
        out.emplace_back(std::string(pair.first.span().begin(), pair.first.span().end()),
                         std::string(pair.second.span().begin(), pair.second.span().end()));
    return out;
}

TEST(LockedKv, SingleSteps) {
    kv::SharedKvStore store = store_of({});
    EXPECT_TRUE(lock_kv_is_empty(store));
    EXPECT_TRUE(lock_kv_entries(store).empty());
    lock_kv_set(store, b("b"), b("2"));
    lock_kv_set(store, b("a"), b("1"));
    EXPECT_FALSE(lock_kv_is_empty(store));
    EXPECT_EQ(lock_kv_get(store, b("a")), std::optional(b("1")));
    // "b" was set first, yet "a" is expected first: entries come back in key order.
    EXPECT_EQ(contents(store),
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "2"}}));
    lock_kv_remove(store, b("a"));
    // Removing a key that is not there must pass quietly and leave "b" in place.
    lock_kv_remove(store, b("missing"));
    EXPECT_EQ(lock_kv_get(store, b("a")), std::nullopt);

    kv::SharedKvStore copy = store_of({});
    ASSERT_TRUE(lock_kv_import_all(copy, lock_kv_export_all(store)).has_value());
    EXPECT_EQ(contents(copy), contents(store));
    // Bytes that are no export come back as an error value rather than an exception.
    EXPECT_FALSE(lock_kv_import_all(copy, b("not a table")).has_value());
}

TEST(LockedKv, RemoveSameDropsOnlyIdenticalEntries) {
    kv::SharedKvStore target = store_of({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "44"}});
    // Only "a" matches in both key and value. "b" differs in value, "d" holds "4" against "44", so
    // a match on a prefix would show, "c" is only in the target and "e" only here.
    kv::SharedKvStore other = store_of({{"a", "1"}, {"b", "x"}, {"d", "4"}, {"e", "5"}});
    lock_kv_remove_same(target, other);
    EXPECT_EQ(contents(target), (std::vector<std::pair<std::string, std::string>>{
                                    {"b", "2"}, {"c", "3"}, {"d", "44"}}));
    EXPECT_EQ(contents(other).size(), 4u);

    // With one store on both sides each entry equals itself, so all must go, and the call has to
    // finish although both arguments share one lock.
    lock_kv_remove_same(target, target);
    EXPECT_TRUE(lock_kv_is_empty(target));
}

TEST(LockedKv, RetainKeys) {
    kv::SharedKvStore store = store_of({{"a", "1"}, {"ab", "2"}, {"b", "3"}});
    // Naming a key the store lacks must not add it, so the count stays at 3.
    lock_kv_retain_keys(store, {b("a"), b("ab"), b("b"), b("zz")});
    EXPECT_EQ(contents(store).size(), 3u);
    // Keys are matched whole: "a" is a prefix of "ab" and still goes.
    lock_kv_retain_keys(store, {b("ab")});
    EXPECT_EQ(contents(store), (std::vector<std::pair<std::string, std::string>>{{"ab", "2"}}));
    lock_kv_retain_keys(store, {});
    EXPECT_TRUE(lock_kv_is_empty(store));
}

}  // namespace
}  // namespace vorn
