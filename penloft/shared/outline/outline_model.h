// OutlineModel: what the Export All pane lists of a document (its outline entries, their
// lookups and the export rows) and the takes the writer unchecked there, with the rules for
// checking and unchecking one. It only reads the documents it is given. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/entry.h"
#include "penloft/shared/outline/export_rows.h"

namespace penloft::shared::outline {

class OutlineModel {
public:
    // No rows: what a pane lists before it has read a document.
    OutlineModel() = default;
    // Every take checked.
    explicit OutlineModel(const core::Document& document);

    // Entries, lookups and rows anew; the unchecked takes stay as they were, even those the
    // document no longer holds.
    void rebuild(const core::Document& document);
    // A rebuild, then the unchecked takes cleaned: those without a row are forgotten, and a
    // choice point left with no checked take has all its takes checked again.
    void refresh(const core::Document& document);

    // The checked takes among the rows of that choice point.
    uint64_t checked_take_count(const core::Ulid& alternative) const;
    // Flips the take's check; false, changing nothing, when the take has no row, a take around
    // its choice point is unchecked, or it is the last checked take of its choice point.
    bool toggle_take(const core::Ulid& take);

    const std::vector<ExportRow>& rows() const { return rows_; }
    const std::vector<OutlineEntry>& entries() const { return entries_; }
    const core::UlidSet& unchecked() const { return unchecked_; }
    const NodeLookup& by_node() const { return lookups_.by_node; }
    const IdLookup& by_id() const { return lookups_.by_id; }

private:
    std::vector<ExportRow> rows_;
    std::vector<OutlineEntry> entries_;
    core::UlidSet unchecked_;
    Lookups lookups_;
};

}  // namespace penloft::shared::outline
