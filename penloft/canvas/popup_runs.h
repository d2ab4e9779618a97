// The text runs of the alternatives popup's entries: each take's marks, and waves under the
// words the checker finds misspelt. Main thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "penloft/canvas/document/element/column_spelling.h"
#include "penloft/shared/alternatives/entries.h"
#include "ui/text/text_run.h"

namespace penloft::canvas::marks {

// The checker as the popup asks it: the misspelt byte ranges of a text, at once.
class ImmediateChecker {
public:
    virtual ~ImmediateChecker() = default;
    virtual SpellRanges check_now(std::string_view text) const = 0;
};

struct PopupEntries {
    std::vector<shared::alternatives::AlternativeEntry> entries;
    // Per entry, the misspelt byte ranges of its text.
    std::vector<SpellRanges> misspelt;
};

// Asks the checker once per entry, in order, replacing the earlier answers.
void check_entries(PopupEntries& popup, const ImmediateChecker& checker);

// The runs of entry `index` over `base`; none past the last entry. Ranges that are empty,
// overlap an earlier one, run past the text or cut a character are ignored.
std::vector<ui::TextRun> text_runs(const PopupEntries& popup, size_t index, const ui::TextRun& base,
                                   ui::Hsla misspelling);

}  // namespace penloft::canvas::marks
