// Keeping the document view's DocumentText in step with its editing session: the session's
// recorded text changes are replayed when they reach back to the text's revision, and the text
// is built anew from the document otherwise. Main thread, with the session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "penloft/core/session/session.h"
#include "penloft/shared/spans/apply.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::spans {

// The session's recorded changes since `revision`, oldest first; none when its record no longer
// reaches back that far, or `revision` lies ahead of it.
std::optional<std::vector<TextSplice>> splices_since(const core::Session& session,
                                                     uint64_t revision);

struct ViewText {
    std::shared_ptr<const DocumentText> text;
    // The session's revision `text` shows.
    uint64_t revision = 0;
};

// The text of the session's document as it stands now.
ViewText build_view_text(const core::Session& session);
// `current` brought up to the session's revision: the same text when nothing changed, the
// recorded changes replayed where they can be, else a text built anew.
ViewText refresh(const ViewText& current, const core::Session& session);

}  // namespace penloft::shared::spans
