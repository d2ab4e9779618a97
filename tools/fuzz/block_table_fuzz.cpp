// Arbitrary bytes imported as a block table into a store, then read every way: scans from both
// ends and alternating, point reads, a write, an export and a re-import of that export.
#include <cstdlib>

#include "vorn/kv_store/mem_store.h"

namespace {

using vorn::kv::Bound;
using vorn::kv::MemKvStore;
using vorn::kv::SharedBytes;

void exercise(MemKvStore& store, uint8_t pattern, bool verified) {
    std::vector<SharedBytes> keys;
    {
        auto it = store.scan(Bound::unbounded(), Bound::unbounded());
        while (auto pair = it->next()) {
            if (pair->second.empty()) std::abort();  // scans hide tombstones
            keys.push_back(pair->first);
        }
        auto back = store.scan(Bound::unbounded(), Bound::unbounded());
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            auto pair = back->next_back();
            if (!pair || pair->first != *key) std::abort();
        }
        if (back->next_back() || back->next()) std::abort();
    }
    for (const SharedBytes& key : keys) {
        if (!store.get(key) || !store.contains_key(key)) std::abort();
    }
    if (!keys.empty()) {
        const SharedBytes& middle = keys[keys.size() / 2];
        auto it = store.scan(Bound::excluded(middle), Bound::included(keys.back()));
        for (int step = 0;; ++step) {
            auto pair = (pattern >> (step % 8)) & 1 ? it->next() : it->next_back();
            if (!pair) break;
        }
        store.remove(keys.front());
    }
    store.set(vorn::as_bytes("fuzz"), SharedBytes::copy_of(vorn::as_bytes("value")));
    const SharedBytes blob = store.export_all();
    // Unchanged blocks pass into the export as imported, so an unverified store's export is
    // read back unverified too.
    MemKvStore reread;
    if (!(verified ? reread.import_all(blob) : reread.import_all_unverified(blob))) std::abort();
    if (reread.len() != store.len()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SharedBytes bytes = SharedBytes::copy_of(vorn::ByteSpan(data, size));
    const uint8_t pattern = size > 0 ? data[size - 1] : 0;
    MemKvStore verified;
    if (verified.import_all(bytes)) exercise(verified, pattern, true);
    MemKvStore unverified(64, vorn::kv::CompressionType::None, true);
    if (unverified.import_all_unverified(bytes)) exercise(unverified, pattern, false);
    return 0;
}
