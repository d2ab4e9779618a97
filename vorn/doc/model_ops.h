// The commits and root-container lookups a document model makes on its document: commit after
// an edit, commit and open the next automatic transaction, and the attached handlers of root
// containers by name. Any thread; each call takes the transaction slot itself, so the caller
// must not hold it.
#pragma once

#include <optional>
#include <string_view>

#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/handler.h"

namespace vorn {

// Commits the open transaction and opens the next automatic one when the document accepts
// edits; the settings an empty transaction carried come back.
std::optional<CommitOptions> commit_now(const VornDoc& doc);
// Commits, then opens the next automatic transaction with what an empty transaction carried
// (its origin, message and timestamp).
void commit_and_renew(const VornDoc& doc);

// The root tree or map of that name, its empty state made when the document holds none.
std::optional<TreeHandler> try_get_tree(const VornDoc& doc, std::string_view root_name);
std::optional<MapHandler> try_get_map(const VornDoc& doc, std::string_view root_name);

}  // namespace vorn
