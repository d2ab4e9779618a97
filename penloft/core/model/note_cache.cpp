/*
 * Picks out the string entries of a holder's meta map whose keys name a move, fork or repair, and
 * hands out pointers to their parsed forms. An equal content stamp spares the whole read, and an
 * equal text under a key spares its parse.
 */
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

const std::vector<ReadNote>& NoteCache::notes_of(vorn::TreeID holder,
                                                 const vorn::MapHandler& meta) {
    Holder& known = holders_[holder];
    const std::optional<uint64_t> stamp = meta.content_stamp();
    // Two absent stamps compare equal, so without the first test a map that has none would never
    // be read again.
    if (stamp && known.stamp == stamp) return known.notes;
    read(known, meta.get_value());
    known.stamp = stamp;
    return known.notes;
}

void NoteCache::read(Holder& known, const vorn::VornValue& meta) {
    known.notes.clear();
    if (meta.kind() != vorn::VornValue::Kind::Map) return;
    // Starts at 1, so the 0 in a new entry matches no read.
    const uint64_t read = ++reads_;
    vorn::HashMap<std::string, Parsed>& parsed = known.parsed;
    size_t kept = 0;
    for (const auto& [key, entry] : meta.as_map()) {
        if (entry.kind() != vorn::VornValue::Kind::String) continue;
        const auto kind = kind_of_note_key(key);
        if (!kind) continue;
        auto found = parsed.find(key);
        if (found == parsed.end()) {
            found = parsed.emplace(key, Parsed{entry, *kind, read_move_value(entry.as_string()), 0})
                        .first;
        } else if (!(found->second.text == entry)) {
            found->second = Parsed{entry, *kind, read_move_value(entry.as_string()), 0};
        }
        found->second.read_in = read;
        // Each key seen is in `parsed` by now, so the counts differ only when old keys remain:
        // three known, one gone and one new make `kept` 3 against 4.
        ++kept;
        if (found->second.note) known.notes.push_back({*kind, &*found->second.note});
    }
    // A note an undo took back leaves its key: forgotten, so that the cache holds what is there.
    if (kept != parsed.size())
        std::erase_if(parsed, [&](const auto& entry) { return entry.second.read_in != read; });
}

}  // namespace penloft::core
