#include "penloft/core/model/note_cache.h"

#include <utility>

namespace penloft::core {

namespace {

std::optional<NoteKind> kind_of_note_key(std::string_view key) {
    if (move_of_key(key)) return NoteKind::move;
    if (fork_of_key(key)) return NoteKind::fork;
    if (repair_of_key(key)) return NoteKind::repair;
    return std::nullopt;
}

}  // namespace

std::vector<ReadNote> NoteCache::notes_of(vorn::TreeID holder, const vorn::VornValue& meta) {
    std::vector<ReadNote> notes;
    if (meta.kind() != vorn::VornValue::Kind::Map) return notes;
    const uint64_t read = ++reads_;
    vorn::HashMap<std::string, Parsed>& known = holders_[holder];
    size_t kept = 0;
    for (const auto& [key, entry] : meta.as_map()) {
        if (entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto kind = kind_of_note_key(key);
        if (!kind) continue;
        auto found = known.find(key);
        if (found == known.end()) {
            found = known.emplace(key, Parsed{entry, *kind, read_move_value(entry.as_string()), 0})
                        .first;
        } else if (!(found->second.text == entry)) {
            found->second = Parsed{entry, *kind, read_move_value(entry.as_string()), 0};
        }
        found->second.read_in = read;
        ++kept;
        if (found->second.note) notes.push_back({*kind, &*found->second.note});
    }
    // A note an undo took back leaves its key: forgotten, so that the cache holds what is there.
    if (kept != known.size())
        std::erase_if(known, [&](const auto& entry) { return entry.second.read_in != read; });
    return notes;
}

}  // namespace penloft::core
