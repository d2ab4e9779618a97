// Joining two blocks: the markers between them go, the texts stay as they are.
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/marker_runs.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

SessionResult<bool> Session::join_paragraphs(bool forward) {
    std::vector<MarkerEntry> run;
    {
        const auto shown = projection();
        const uint64_t at = shown_caret(*shown).value_or(0);
        if (forward) {
            run = marker_run_from(*shown, at);
        } else if (marker_ends_at(*shown, at)) {
            run = marker_run_at(*shown, at);
        }
    }
    if (run.empty()) return false;
    for (const MarkerEntry& marker : run) {
        if (marker.node == document_.root.id())
            return std::unexpected(DeleteError(DeleteError::CannotDeleteRoot{}));
        if (!find_node(document_.root, marker.node))
            return std::unexpected(DeleteError(DeleteError::NodeNotFound{marker.node}));
    }
    commit(StepKind::Join);
    for (size_t i = 0; i < run.size(); ++i) {
        if (auto deleted = peer_.delete_node(run[i].node); !deleted) {
            // The markers deleted before the failure stay: the caches must show them.
            if (i > 0) refresh_projection();
            return std::unexpected(deleted.error());
        }
    }
    refresh_projection();
    selection_.reset();
    caret_ = resolve_position(*projection(), run.front().global.start, false);
    return true;
}

}  // namespace penloft::core
