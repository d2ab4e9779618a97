// A writer whose structure edit copied a stretch (an Enter's or a paste's tail, a fork's) may
// type into its own copies before it learns of a rival's cut that keeps the copies of what both
// took: its copies go, and the typing, which never stood in the source for a repair to meet,
// would stay behind in a text that no longer holds the words it was typed between. It goes to
// the rival's copies, right after the copy of the character it followed, and leaves the text.
// Only the mover's peer carries it, from its own record, so that it is carried once.
#include <algorithm>
#include <tuple>
#include <variant>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/rope.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/container_access.h"

namespace penloft::core {

Result<bool> Peer::carry_typing_amid_lost_copies(
    const MoveRecord& record, std::span<const std::pair<vorn::ContainerID, vorn::ID>> lost) {
    if (lost.empty()) return false;
    vorn::HashMap<vorn::ID, vorn::ID> source_of;
    for (const Claim& claim : record.claims)
        source_of.insert_or_assign(claim.copy, claim.source);
    // Where each lost copy stands in its text, or the place it left there.
    vorn::HashMap<vorn::ContainerID, std::vector<std::tuple<uint64_t, bool, vorn::ID>>> places;
    for (const auto& [text, copy] : lost) {
        if (!source_of.contains(copy)) continue;
        if (const auto at = place_now(doc_, text, copy))
            places[text].emplace_back(at->index, at->present, copy);
    }
    struct Between {
        vorn::ContainerID text;
        uint64_t start = 0, end = 0;
        vorn::ID before;
        // None for a run to the text's end.
        std::optional<vorn::ID> after;
    };
    std::vector<Between> runs;
    const vorn::TreeHandler nodes = tree();
    const auto cut_since = [&](const vorn::ContainerID& text) {
        const auto ulid = node_of_text_container(text);
        const auto node = ulid ? node_by_ulid(*ulid) : std::nullopt;
        if (!node) return true;
        const auto meta = nodes.meta_map(*node);
        if (!meta) return true;
        const vorn::VornValue value = meta->get_value();
        return value.kind() != vorn::VornValue::Kind::Map ||
               std::ranges::any_of(value.as_map(), [](const auto& entry) {
                   return move_of_key(entry.first).has_value();
               });
    };
    // A text that became a take of a choice point has a twin of the typing in the other take,
    // which would stay where this one went.
    const auto in_a_take = [&](const vorn::ContainerID& text) {
        const auto ulid = node_of_text_container(text);
        const auto node = ulid ? node_by_ulid(*ulid) : std::nullopt;
        const auto parent = node ? nodes.parent_of(*node) : std::nullopt;
        const auto choice = parent ? parent->as_node() : std::nullopt;
        if (!choice) return false;
        const auto meta = nodes.meta_map(*choice);
        return meta && read_string_attribute(*meta, "kind") == "alt";
    };
    for (auto& [text, at] : places) {
        if (in_a_take(text)) continue;
        std::ranges::sort(at);
        for (size_t i = 0; i + 1 < at.size(); ++i) {
            const auto& [index, present, copy] = at[i];
            const uint64_t start = index + (present ? 1 : 0);
            const uint64_t end = std::get<0>(at[i + 1]);
            if (end > start) runs.push_back({text, start, end, copy, std::get<2>(at[i + 1])});
        }
        // Past the last, only in a text no cut took anything from since: what lies at its end
        // may be what another line's cut left there.
        const auto& [index, present, copy] = at.back();
        const uint64_t start = index + (present ? 1 : 0);
        const uint64_t end = vorn::get_text(doc_, text).len();
        if (end > start && !cut_since(text)) runs.push_back({text, start, end, copy, std::nullopt});
    }
    // Only typing by a writer who saw the move may go; the rest is read only for what is left.
    std::erase_if(runs, [&](const Between& run) {
        const auto typed = vorn::get_text(doc_, run.text).ids_in(run.start, run.end - run.start);
        return std::ranges::any_of(typed, [&](vorn::ID id) {
            return source_of.contains(id) || !change_saw(doc_, id, record.move);
        });
    });
    if (runs.empty()) return false;
    const auto meta = vorn::try_get_map(doc_, record.source_meta);
    if (!meta) return false;
    const vorn::VornValue notes = meta->get_value();
    if (notes.kind() != vorn::VornValue::Kind::Map) return false;
    // Every copy the moves out of the source and their repairs made, by their notes: none of it
    // is typing.
    std::vector<MoveNote> others;
    vorn::HashSet<vorn::ID> copies;
    for (const Claim& claim : record.claims)
        copies.insert(claim.copy);
    for (const auto& [key, entry] : notes.as_map()) {
        const auto move = move_of_key(key) ? move_of_key(key) : repair_of_key(key);
        if (!move || entry.kind() != vorn::VornValue::Kind::String) continue;
        auto note = read_move_value(entry.as_string());
        if (!note) continue;
        for (const auto& [node, made] : note->copies)
            copies.insert(made.begin(), made.end());
        if (*move != record.move) others.push_back(std::move(*note));
    }
    // And every copy this peer's repairs of other moves made: one that placed typing beside a
    // copy this move took on put it into this move's text.
    for (const std::vector<MoveRecord>* records : {&moves_, &derived_}) {
        for (const MoveRecord& other : *records) {
            for (const Claim& claim : other.claims)
                copies.insert(claim.copy);
        }
    }
    vorn::HashSet<vorn::ID> going;
    for (const auto& [lost_text, copy] : lost)
        going.insert(copy);
    // The copy of a source character that stays: another move's, or its repairs'.
    using Copy = std::pair<vorn::ContainerID, vorn::ID>;
    const auto kept_copy = [&](vorn::ID source) -> std::optional<Copy> {
        for (const MoveNote& note : others) {
            const auto kept = copy_of(note, source);
            if (!kept || going.contains(kept->second)) continue;
            if (const auto holder = text_holding(kept->first, kept->second))
                return Copy(*holder, kept->second);
        }
        return std::nullopt;
    };
    // The runs that may go, each with the copy it goes after.
    std::vector<std::pair<const Between*, Copy>> ready;
    for (const Between& run : runs) {
        const vorn::TextHandler text = vorn::get_text(doc_, run.text);
        const std::vector<vorn::ID> typed = text.ids_in(run.start, run.end - run.start);
        const auto before = kept_copy(source_of.at(run.before));
        const auto after = run.after ? kept_copy(source_of.at(*run.after)) : std::nullopt;
        // A later cut of this text that took either copy on took what lay between with it.
        const auto moved_on = [&](vorn::ID copy) {
            return with_later_copies({{run.text, copy}}).size() > 1;
        };
        if (!before || (run.after && (!after || moved_on(*run.after))) ||
            before->first == run.text || typed.size() != run.end - run.start ||
            moved_on(run.before))
            continue;
        // Typed into these copies by a writer who did not see the copy that stays.
        const bool own_typing = std::ranges::all_of(typed, [&](vorn::ID id) {
            return !copies.contains(id) && !change_saw(doc_, id, before->second);
        });
        if (own_typing) ready.emplace_back(&run, *before);
    }
    vorn::HashSet<vorn::ID> going_too;
    for (const auto& [run, before] : ready) {
        for (const vorn::ID id :
             vorn::get_text(doc_, run->text).ids_in(run->start, run->end - run->start))
            going_too.insert(id);
    }
    bool wrote = false;
    std::vector<Copy> carried;
    for (const auto& [run, before] : ready) {
        const vorn::TextHandler text = vorn::get_text(doc_, run->text);
        const std::vector<vorn::ID> typed = text.ids_in(run->start, run->end - run->start);
        // A character that stays in the text after the typing (a copy the rival's cut did not
        // take) is what the writer typed ahead of: the typing keeps to it.
        // So is what the move itself wrote ahead of it (a paste's last words), which no repair
        // takes along.
        const auto goes = [&](vorn::ID id) { return going.contains(id) || going_too.contains(id); };
        const auto made_by_move = [&](vorn::ID id) {
            return id.peer == record.move.peer && id.counter >= record.move.counter &&
                   id.counter < record.note.end;
        };
        const std::vector<vorn::ID> after_run = text.ids_in(run->end, text.len() - run->end);
        const std::vector<vorn::ID> before_run = text.ids_in(0, run->start);
        const auto stays_from_move = [&](vorn::ID id) {
            return made_by_move(id) && !goes(id) && !copies.contains(id);
        };
        if (!std::ranges::all_of(after_run, goes) ||
            std::ranges::any_of(before_run, stays_from_move))
            continue;
        const auto target_at = place_now(doc_, before.first, before.second);
        if (!target_at || !target_at->present) continue;
        const auto slice = text.slice(run->start, run->end, vorn::TextHandler::PosUnit::Unicode);
        if (!slice) continue;
        const vorn::TextHandler target = vorn::get_text(doc_, before.first);
        const uint64_t first = target_at->index + 1;
        uint64_t at = first;
        for (const vorn::TextDelta& piece : *slice) {
            const auto* insert = std::get_if<vorn::TextDeltaInsert>(&piece);
            if (!insert) continue;
            const uint64_t count = utf8_char_count(insert->insert);
            TRY(target.insert(at, insert->insert, vorn::TextHandler::PosUnit::Unicode));
            TRY(set_styles(target, at, at + count, insert->attributes.value_or(vorn::StyleMap{})));
            at += count;
        }
        const std::vector<vorn::ID> made = twins_in(target, first, at - first);
        for (size_t i = 0; i < typed.size() && i < made.size(); ++i)
            carried_typing_.push_back({typed[i], before.first, made[i]});
        for (const vorn::ID id : typed)
            carried.emplace_back(run->text, id);
        wrote = true;
    }
    if (!carried.empty()) TRY(delete_characters(doc_, carried));
    return wrote;
}

}  // namespace penloft::core
