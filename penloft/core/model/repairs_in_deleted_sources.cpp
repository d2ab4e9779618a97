// Runs that other writers' repairs put into a text an undo deleted, after what the undo's writer
// carries out of it: see carry_repairs_left_in_deleted_source.
#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/letters.h"
#include "penloft/core/model/moves.h"
#include "vorn/doc/container_access.h"

namespace penloft::core {

namespace {

using Unit = vorn::TextHandler::PosUnit;

// The claim whose source lies gone right before index `at` of the source, nothing shown between,
// and whose copy stands: of several, the one whose copy comes last.
std::optional<std::pair<const Claim*, uint64_t>> carried_right_before(const vorn::VornDoc& doc,
                                                                      const MoveRecord& record,
                                                                      uint64_t at) {
    std::optional<std::pair<const Claim*, uint64_t>> best;
    for (const Claim& claim : record.claims) {
        const auto source = place_now(doc, record.source, claim.source);
        if (!source || source->present || source->index != at) continue;
        const auto copy = place_now(doc, claim.target, claim.copy);
        if (!copy || !copy->present) continue;
        if (!best || (best->first->target == claim.target && best->second < copy->index))
            best = std::pair(&claim, copy->index);
    }
    return best;
}

}  // namespace

Result<bool> carry_repairs_left_in_deleted_source(const vorn::VornDoc& doc, MoveRecord& record,
                                                  const NodeLives& lives) {
    if (!record.out_of_deleted_text || record.claims.empty()) return false;
    const vorn::TextHandler source = vorn::get_text(doc, record.source);
    if (source.len() == 0) return false;
    const auto meta = vorn::try_get_map(doc, record.source_meta);
    const auto node = meta ? read_ulid_attribute(*meta) : std::nullopt;
    if (!node || lives(*node)) return false;
    const std::vector<Letter> letters = letters_of(source);
    // The runs, as [start, end) of the source, last first so that carrying one leaves the
    // places of those before it.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < letters.size();) {
        if (!change_saw(doc, letters[i].id, record.move)) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < letters.size() && change_saw(doc, letters[end].id, record.move))
            ++end;
        runs.emplace_back(i, end);
        i = end;
    }
    bool carried = false;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const auto [start, end] = *run;
        const auto before = carried_right_before(doc, record, start);
        if (!before) continue;
        const Claim& follows = *before->first;
        const vorn::TextHandler target = vorn::get_text(doc, follows.target);
        const std::span<const Letter> moving(letters.begin() + static_cast<std::ptrdiff_t>(start),
                                             letters.begin() + static_cast<std::ptrdiff_t>(end));
        const uint64_t at = before->second + 1;
        TRY(insert_letters(target, at, moving));
        const std::vector<vorn::ID> made = target.ids_in(at, moving.size());
        const vorn::ContainerID into = follows.target;
        const Ulid copy_node = follows.node;
        for (size_t k = 0; k < moving.size() && k < made.size(); ++k)
            record.claims.push_back({moving[k].id, into, copy_node, made[k], true});
        TRY(source.delete_(start, end - start, Unit::Unicode));
        carried = true;
    }
    if (carried) {
        TRY(meta->insert(repair_key(record.move),
                         vorn::VornValue::from_str(move_value(repair_note(record)))));
    }
    return carried;
}

}  // namespace penloft::core
