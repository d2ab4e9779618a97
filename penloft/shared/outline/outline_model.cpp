/*
 * Keeps the entries, lookups and export rows of a document beside a set of unchecked take ids.
 * Rebuilding replaces the first three and leaves the set alone; refreshing then prunes the set
 * against the new rows. A take counts as checked by being absent from the set, so a new model has
 * everything checked.
 */
#include "penloft/shared/outline/outline_model.h"

#include <algorithm>
#include <unordered_map>

namespace penloft::shared::outline {

OutlineModel::OutlineModel(const core::Document& document) {
    rebuild(document);
}

void OutlineModel::rebuild(const core::Document& document) {
    // The entries come first: the lookups and rows are both derived from them.
    entries_ = outline::entries(document);
    lookups_ = outline::lookups(entries_);
    rows_ = outline::export_rows(entries_);
}

void OutlineModel::refresh(const core::Document& document) {
    rebuild(document);
    core::UlidSet takes;
    // Per choice point with take rows: whether one of them is checked.
    std::unordered_map<core::Ulid, bool, core::UlidHash> any_checked;
    for (const ExportRow& row : rows_) {
        if (const auto* take = row.get<ExportRow::Take>()) {
            takes.insert(take->node);
            // A choice point met for the first time starts at false, and one checked take makes it
            // true for good.
            any_checked[take->alternative] |= !unchecked_.contains(take->node);
        }
    }
    std::erase_if(unchecked_, [&](const core::Ulid& id) { return !takes.contains(id); });
    for (const ExportRow& row : rows_) {
        const auto* take = row.get<ExportRow::Take>();
        // If takes A and B are both unchecked and are the only ones of their choice point, both
        // leave the set.
        if (take && !any_checked[take->alternative]) unchecked_.erase(take->node);
    }
}

uint64_t OutlineModel::checked_take_count(const core::Ulid& alternative) const {
    return std::count_if(rows_.begin(), rows_.end(), [&](const ExportRow& row) {
        const auto* take = row.get<ExportRow::Take>();
        return take && take->alternative == alternative && !unchecked_.contains(take->node);
    });
}

bool OutlineModel::toggle_take(const core::Ulid& take) {
    const auto row = std::find_if(rows_.begin(), rows_.end(), [&](const ExportRow& r) {
        const auto* t = r.get<ExportRow::Take>();
        return t && t->node == take;
    });
    if (row == rows_.end()) return false;
    const auto& found = *row->get<ExportRow::Take>();
    // Tested before the set is touched, so an unchecked enclosing take blocks checking as well as
    // unchecking.
    if (std::any_of(found.enclosing.begin(), found.enclosing.end(),
                    [&](const core::Ulid& id) { return unchecked_.contains(id); }))
        return false;
    if (unchecked_.erase(take) > 0) return true;
    // The erase above found nothing, so this take is itself checked and a count of 1 means it
    // alone.
    if (checked_take_count(found.alternative) == 1) return false;
    unchecked_.insert(take);
    return true;
}

}  // namespace penloft::shared::outline
