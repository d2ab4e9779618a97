// ChangeStore import: loading an exported store, and trimming imported changes to what a
// version lacks.
#include "vorn/common/fatal.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/change_store_state.h"
#include "vorn/encoding/version_codec.h"

namespace vorn {

namespace {

const VornError kCorrupted = VornError::DecodeDataCorruptionError{};

}  // namespace

Result<ChangeStoreImportInfo, VornError> ChangeStore::import_all(kv::SharedBytes blob) {
    {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        kv::KvStore& store = *s_->external_kv->store;
        if (store.len() > 2) fatal("kv store should be empty when using decode_all");
        if (auto imported = store.import_all(std::move(blob)); !imported)
            return std::unexpected(VornError::DecodeError{imported.error()});
    }
    {
        std::lock_guard names_lock(s_->names_mutex);
        s_->root_container_names.reset();
    }
    const auto read = [&](std::string_view key) {
        std::lock_guard kv_lock(s_->external_kv->mutex);
        return s_->external_kv->store->get(as_bytes(key)).value_or(kv::SharedBytes());
    };

    const kv::SharedBytes vv_bytes = read("vv");
    auto vv = decode_version_vector(vv_bytes);
    if (!vv) return std::unexpected(kCorrupted);
    VersionVector start_vv;
    if (const kv::SharedBytes bytes = read("sv"); !bytes.empty()) {
        auto decoded = decode_version_vector(bytes);
        if (!decoded) return std::unexpected(kCorrupted);
        start_vv = std::move(*decoded);
    }
    {
        std::lock_guard flushed_lock(s_->flushed_mutex);
        s_->flushed_vv = *vv;
    }
    auto frontiers = decode_frontiers(read("fr"));
    if (!frontiers) return std::unexpected(kCorrupted);
    Frontiers start_frontiers;
    if (const kv::SharedBytes bytes = read("sf"); !bytes.empty()) {
        auto decoded = decode_frontiers(bytes);
        if (!decoded) return std::unexpected(kCorrupted);
        start_frontiers = std::move(*decoded);
    }
    for (const ID id : frontiers->ids()) {
        if (!get_change(id)) return std::unexpected(kCorrupted);
    }

    ChangeStoreImportInfo info{
        .vv = std::move(*vv), .frontiers = std::move(*frontiers), .start_version = {}};
    if (!start_vv.empty()) {
        {
            std::lock_guard inner_lock(s_->inner_mutex);
            s_->start_frontiers = start_frontiers;
            s_->start_vv = ImVersionVector::from_vv(start_vv);
        }
        info.start_version.emplace(std::move(start_vv), std::move(start_frontiers));
    }
    return info;
}

bool ChangeStore::slice_changes(Counter start, Change& change) {
    const int64_t k = change.id.counter;
    const int64_t n = static_cast<int64_t>(change.atom_len());
    if (k >= start) return true;
    if (k + n <= start) return false;
    change = change.slice(static_cast<uint64_t>(start - k), static_cast<uint64_t>(n));
    return true;
}

void collect_changes_after_vv(const VersionVector& vv, std::vector<Change>& out,
                              const Change& change) {
    const int64_t s = vv.get_or_zero(change.id.peer);
    const int64_t k = change.id.counter;
    const int64_t n = static_cast<int64_t>(change.atom_len());
    if (s <= k) {
        out.push_back(change);
    } else if (s < k + n) {
        out.push_back(change.slice(static_cast<uint64_t>(s - k), static_cast<uint64_t>(n)));
    }
}

}  // namespace vorn
