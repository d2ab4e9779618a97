// Copy: the selection as a clipboard fragment, read under the configuration it was made in.
#include "penloft/core/format/fragment_selection.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

std::optional<Fragment> Session::copy_fragment() const {
    if (!selection_) return std::nullopt;
    const uint64_t start = std::min(selection_->anchor, selection_->head);
    const uint64_t end = std::max(selection_->anchor, selection_->head);
    // The context applies only to a selection that covers something; an empty one is passed on
    // without it.
    const std::optional<std::vector<Ulid>> context =
        start < end ? alt_context_ : std::optional<std::vector<Ulid>>();
    // The selection's offsets count chars under its own configuration. Reading them against the
    // current projection could pick other text, so both the projection and the configuration
    // passed on come from the snapshot.
    if (configuration_snapshot_) {
        const Projection shown = Projection::build(document_.root, *configuration_snapshot_);
        return fragment::from_selection(document_, shown, *configuration_snapshot_, document_.marks,
                                        start, end, context);
    }
    return fragment::from_selection(document_, *projection(), document_.configuration,
                                    document_.marks, start, end, context);
}

}  // namespace penloft::core
