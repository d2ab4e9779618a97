// Documents that recovery journals hold and that no running program holds: left behind by a
// program that stopped without closing them. They are claimed, so that no other program takes
// them too, and read back into documents a window can open as they were. Main thread.
#pragma once

#include <filesystem>
#include <vector>

#include "penloft/core/storage/journal_file.h"
#include "penloft/shared/document/open_document.h"

namespace penloft::shared::recovery {

struct LeftBehind {
    document::OpenDocument document;
    // What its file holds of its engine history, which the journal built on; empty for none.
    vorn::VersionVector base;
    // The journals it was read from (several when windows on one document each kept one),
    // held until the window that shows it keeps a journal of its own; then they are discarded.
    std::vector<core::storage::JournalFile> journals;
};

// Oldest journal first. A journal that cannot be read back into a document (its file no longer
// holds the history the journal builds on, or it is no journal) is said on standard error and
// left where it is; one that holds no change is discarded.
std::vector<LeftBehind> claim_left_behind(const std::filesystem::path& folder);

}  // namespace penloft::shared::recovery
