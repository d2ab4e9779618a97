// Steps the text handler's files share: reaching an attached text's state under the held state
// lock and reading a state as styled runs. Callers hold the lock that guards the state.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/handler/text_delta.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/richtext/richtext_state.h"
#include "vorn/state/richtext_state.h"

namespace vorn::text_access {

// The state the document holds for the text at `idx`, created empty on first use.
RichtextState& attached_text(DocState& state, ContainerIdx idx);
// Its built rich-text state.
richtext::RichtextState& attached_text_state(DocState& state, ContainerIdx idx);

// The attributes as a delta item carries them: null values left out, absent when none remain.
std::optional<StyleMap> delta_attributes(const richtext::Attributes& attributes);

// The whole text as inserts, neighbours of equal attributes joined.
std::vector<TextDeltaInsert> styled_runs(const richtext::RichtextState& state);
// The same read off the state as held: a decoded state is not built for it.
std::vector<TextDeltaInsert> styled_runs_as_held(RichtextState& text);
// Those runs as delta items.
std::vector<TextDelta> delta_as_held(RichtextState& text);

// The text's state, decoded but not built, its saved mark kept: a read changes nothing. Null
// when the document stores none.
RichtextState* stored_text(DocState& state, ContainerIdx idx);

}  // namespace vorn::text_access
