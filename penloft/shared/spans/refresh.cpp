/*
 * Turns the session's edit log into splices and uses them to bring a text to the session's
 * revision. An incremental refresh leaves the current text untouched and returns a new one; when
 * the log does not reach back far enough or the splices do not apply, the text is built from the
 * whole document.
 */
#include "penloft/shared/spans/refresh.h"

#include "penloft/shared/alternatives/text_of.h"

namespace penloft::shared::spans {

std::optional<std::vector<TextSplice>> splices_since(const core::Session& session,
                                                     uint64_t revision) {
    // A revision equal to the session's passes and yields an empty list, which differs from none.
    if (revision < session.edit_log_base() || revision > session.revision()) return std::nullopt;
    const auto& log = session.edit_log();
    std::vector<TextSplice> splices;
    splices.reserve(log.size() - (revision - session.edit_log_base()));
    // Entry i leads from revision base + i to the next: with base 10 and five entries, revision 12
    // starts at entry 2 and yields three splices.
    for (size_t i = revision - session.edit_log_base(); i < log.size(); ++i) {
        const core::EditRecord& record = log[i];
        // Records that are not visible are passed on too, flagged 0, because KeptText counts
        // splices as revisions.
        splices.push_back({record.visible ? 1u : 0u, record.position, record.node, record.inserted,
                           record.alts, record.offset, record.deleted, record.old_length});
    }
    return splices;
}

ViewText build_view_text(const core::Session& session) {
    const core::Document& document = session.document();
    return {std::make_shared<const DocumentText>(
                alternatives::text_of(document.root, document.configuration, document.marks)),
            session.revision()};
}

ViewText refresh(const ViewText& current, const core::Session& session) {
    // A default ViewText has revision 0 and no text, so a matching revision alone does not prove
    // there is something to return.
    if (current.revision == session.revision() && current.text) return current;
    if (current.text) {
        if (const auto splices = splices_since(session, current.revision)) {
            if (auto applied = apply(*current.text, *splices, session.document().marks))
                return {std::make_shared<const DocumentText>(std::move(*applied)),
                        session.revision()};
        }
    }
    return build_view_text(session);
}

}  // namespace penloft::shared::spans
