// How the sequence calculators take in one op: the list, text and movable-list ops applied to a
// tracker at its current version, and the lookup of a style whose start the walk did not visit.
// Free functions over the caller's tracker; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/list_op.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/style_op.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

// A style of a text tracker and where its range ends; anchors in the tracker name it by its
// index in their calculator's list.
struct TrackedStyle {
    richtext::StyleOpRef style;
    uint64_t end = 0;
};

// The visited op's content as a list op; any other content is a fatal error.
const ListOpContent& list_op_content(const OpInChange& op);
// Of the visited op's first atom.
IdFull visited_id(const OpInChange& op);

// Inserts and deletes only; any other op is a fatal error.
void apply_list_op_to_tracker(Tracker& tracker, const OpInChange& op);
// Text inserts, deletes and style anchors only. In a shallow history positions past the
// tracker's end are clamped to it. A style end without its start right before it (only a
// forged change has one) is skipped: it places nothing, on every replica alike.
void apply_richtext_op_to_tracker(OpLog& oplog, Tracker& tracker, std::vector<TrackedStyle>& styles,
                                  const OpInChange& op);
// Where the atoms a delete's ids name stand at the tracker's version: active and in order where
// its position says (Held), elsewhere, or not known, where the position reaches content from
// before the replay's start, which the tracker holds unnamed. A replica's own delete is always
// Held where the tracker names the atoms; a damaged one may not be, and applied by position it
// would remove other atoms, style anchors among them.
enum class DeleteTargets : uint8_t { Held, Elsewhere, Unnamed };
DeleteTargets delete_targets(const Tracker& tracker, const ListOpContent::Delete& del);
// Whether a text op, about to be fed to a tracker that names every atom of the text (one fed
// from the empty version on), is one only a damaged change carries: a delete whose position
// holds other atoms than its ids name, or an insert or a style start placed past the text's
// end. The content such a tracker holds unnamed lies past that end, where no replica's own op
// reaches.
bool text_op_is_damaged(const Tracker& tracker, const ListOpContent& content);
// The same for a text insert or style start placed at `pos`.
bool text_insert_is_damaged(const Tracker& tracker, uint64_t pos);
// Whether a text insert or style start, about to be fed to a tracker started at a later version,
// lands past the end of the text at that version, which `base_holds` tells unit by unit.
bool text_op_is_placed_past_base(const Tracker& tracker, const ListOpContent& content,
                                 const std::function<bool(uint64_t unit)>& base_holds);
// The same for a list or movable list op: an insert placed past the list's end, for a tracker
// started at a version whose list held `base_len` items (0 at the empty version).
bool list_op_is_damaged(const Tracker& tracker, const ListOpContent& content, uint64_t base_len);
// Inserts, deletes and moves (recorded in move_targets); sets leave the tracker alone. With
// look_up_source a move's source is the element's placing op at the tracker's version, read
// from the history; without, or where no op placed the element, a placeholder.
void apply_movable_list_op_to_tracker(Tracker& tracker, HashMap<ID, IdLp>& move_targets,
                                      OpLog& oplog, const OpInChange& op, bool look_up_source);

// The style that a style-end op closes, from its start op in the change store: the op right
// before it. Absent when the store does not hold that op or it is no style start.
std::optional<TrackedStyle> find_style_start(OpLog& oplog, const OpInChange& style_end);

// The style op a StyleStart op makes.
richtext::StyleOpRef style_op_of(const OpInChange& op, const ListOpContent::StyleStart& start);

}  // namespace vorn
