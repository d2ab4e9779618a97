// What the styled runs of a text container say in the model's terms: the mark ranges and the
// comment anchors they carry, and the anchor style keys. Pure functions of the runs.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/marks.h"
#include "penloft/core/model/ulid.h"
#include "vorn/handler/text_delta.h"

namespace penloft::core {

// "comment:" and the comment's ULID text: the style key of a comment's anchors.
std::string comment_style_key(const Ulid& comment);
// The comment a style key anchors, when it is "comment:" and a ULID text.
std::optional<Ulid> comment_of_style_key(std::string_view key);

// The ranges of the four marks over the runs' inserts, sorted by (start, end, mark). Null and
// false values count as absent.
std::vector<MarkRange> mark_ranges_of_runs(std::span<const vorn::TextDelta> runs);
// One anchor per maximal stretch of inserts that carry a comment's key with a value other than
// null and false, sorted by (start, end, comment).
std::vector<CommentAnchor> anchors_of_runs(std::span<const vorn::TextDelta> runs);
// The runs with every comment anchor key taken out of their attributes.
std::vector<vorn::TextDelta> without_comment_anchors(std::vector<vorn::TextDelta> runs);
// Whether some insert holds text.
bool has_text(std::span<const vorn::TextDelta> runs);

}  // namespace penloft::core
