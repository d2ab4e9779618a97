// Damage behind the checksums: a snapshot body whose op-log or state section is unpacked into
// its key-value entries, edited, and packed again with sound block checksums, so that the
// damage reaches the change-block and container-state decoders. Shared by the import fuzz
// harness and the mutation tests.
#pragma once

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/encoding/snapshot_codec.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn::blob_damage {

enum class Section { OpLog, State };

// `body` with the entries of `section` passed to `edit` (std::vector<kv::KvPair>&) and packed
// again; none when the body does not split or has no such section.
template <class Edit>
std::optional<Bytes> with_entries_edited(ByteSpan body, Section section, Edit&& edit) {
    Result<FastSnapshot, VornError> read = read_fast_snapshot_body(body);
    if (!read) return std::nullopt;
    FastSnapshot snapshot = std::move(*read);
    if (section == Section::State && !snapshot.state) return std::nullopt;
    kv::SharedBytes& stored = section == Section::State ? *snapshot.state : snapshot.oplog;
    kv::MemKvStore store;
    if (!store.import_all(stored)) return std::nullopt;
    std::vector<kv::KvPair> entries;
    {
        auto scan = store.scan(kv::Bound::unbounded(), kv::Bound::unbounded());
        while (auto pair = scan->next())
            entries.push_back(std::move(*pair));
    }
    if (entries.empty()) return std::nullopt;
    edit(entries);
    kv::MemKvStore packed;
    for (const kv::KvPair& entry : entries)
        packed.set(entry.first, entry.second);
    stored = packed.export_all();
    Bytes out;
    write_fast_snapshot_body(snapshot, out);
    return out;
}

// The entry's value with `at` (taken modulo its length) set to `byte`; an empty value stays.
inline void set_value_byte(kv::KvPair& entry, size_t at, uint8_t byte) {
    const auto old = entry.second.span();
    if (old.empty()) return;
    Bytes value(old.size());
    std::copy(old.begin(), old.end(), value.begin());
    value[at % value.size()] = byte;
    entry.second = kv::SharedBytes(std::move(value));
}

}  // namespace vorn::blob_damage
