// Replacing found text: every range of one command in one step, so that one undo restores
// them all.
#include "penloft/core/session/session.h"

namespace penloft::core {

std::vector<SessionError> Session::replace_ranges(std::span<const OffsetRange> ranges,
                                                  std::string_view text) {
    std::vector<SessionError> errors;
    if (ranges.empty()) return errors;
    if (auto given = give_peer_its_document(); !given) {
        errors.push_back(given.error());
        return errors;
    }
    commit(StepKind::Edit);
    const bool outermost = !in_compound_;
    in_compound_ = true;
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        if (auto replaced = insert_text(range->start, range->end, text); !replaced)
            errors.push_back(replaced.error());
    }
    in_compound_ = !outermost;
    if (outermost) end_merging();
    return errors;
}

}  // namespace penloft::core
