/*
 * Passes the caret into undo steps as they are recorded and out of them as they are reverted. The
 * shared cell keeps two separate values under its mutex: the caret to record, and the anchor a
 * popped step handed back, which waits there until taken. One affinity flag serves both, so
 * popping a step overwrites the remembered one. The caller therefore remembers a caret, runs the
 * undo or redo, and then asks for the resulting place.
 */
#include "penloft/core/model/undo_caret.h"

#include <algorithm>
#include <limits>

namespace penloft::core {

void CaretCell::remember(std::optional<vorn::PositionedCursor> caret, bool affinity) {
    const std::lock_guard lock(mutex_);
    caret_ = std::move(caret);
    affinity_ = affinity;
}

vorn::UndoMeta CaretCell::meta_for_step() const {
    const std::lock_guard lock(mutex_);
    // A meta without cursors is how take_from_step later learns that there was no caret. The caret
    // is copied, not removed, so further steps record the same one until remember is called again.
    if (!caret_) return {};
    // The flag is stored negated, and take_from_step negates it back.
    return {vorn::VornValue::from_bool(!affinity_), {*caret_}};
}

void CaretCell::take_from_step(const vorn::UndoMeta& meta) {
    std::optional<Anchor> anchor;
    bool affinity = true;
    if (!meta.cursors.empty()) {
        const vorn::PositionedCursor& first = meta.cursors.front();
        // The right side of a character is the offset after it: index 4 gives 5 on the right side
        // and 4 otherwise.
        const uint64_t offset =
            first.position.index + (first.position.side == vorn::Side::Right ? 1 : 0);
        anchor = Anchor{first.cursor.container, offset};
        if (meta.value.kind() == vorn::VornValue::Kind::Bool) affinity = !meta.value.as_bool();
    }
    const std::lock_guard lock(mutex_);
    // Assigned even when the step had no cursor, so an anchor left by an earlier pop cannot
    // outlive this one.
    anchor_ = std::move(anchor);
    affinity_ = affinity;
}

std::pair<std::optional<CaretCell::Anchor>, bool> CaretCell::take_anchor() {
    const std::lock_guard lock(mutex_);
    return {std::exchange(anchor_, std::nullopt), affinity_};
}

std::optional<vorn::PositionedCursor> caret_to_record(Peer& peer, const TextPosition& position,
                                                      bool affinity) {
    auto cursor = peer.cursor_at(position, affinity);
    if (!cursor) return std::nullopt;
    // Copied out first, because the next statement moves the cursor away.
    const vorn::ResolvedPosition at{cursor->cursor.origin_pos, cursor->cursor.side};
    return vorn::PositionedCursor{std::move(cursor->cursor), at};
}

UndoSetup undo_setup(const vorn::VornDoc& doc) {
    auto manager = std::make_unique<vorn::UndoManager>(doc);
    manager->set_max_undo_steps(std::numeric_limits<uint64_t>::max());
    // A repair repeats another writer's edits: undo never takes them back.
    manager->add_exclude_origin_prefix(repair_origin);
    manager->add_exclude_origin_prefix(carry_origin);
    auto cell = std::make_shared<CaretCell>();
    manager->set_on_push([cell](vorn::UndoKind, vorn::CounterSpan, const vorn::event::DocEvent*) {
        return cell->meta_for_step();
    });
    auto after_revert = std::make_shared<AfterRevert>();
    manager->set_on_pop(
        [cell, after_revert](vorn::UndoKind, vorn::CounterSpan span, const vorn::UndoMeta& meta) {
            cell->take_from_step(meta);
            // Looked up through the shared holder at each pop, so `run` can be set or cleared
            // after the listener is registered.
            if (after_revert->run) after_revert->run(span);
        });
    return {std::move(manager), std::move(cell), std::move(after_revert)};
}

UndoCaret caret_after_undo(CaretCell& cell, Peer& peer, bool undone) {
    const auto [anchor, affinity] = cell.take_anchor();
    if (!undone) return {UndoCaret::NothingUndone{}};
    if (!anchor) return {UndoCaret::NoPosition{true}};
    const auto node = peer.node_of_text_container(anchor->container);
    if (!node) return {UndoCaret::NoPosition{affinity}};
    uint64_t offset = anchor->offset;
    // The text may be shorter than when the caret was recorded: offset 12 in a text of length 8
    // becomes 8. Without a text for the node, the offset passes unchanged.
    if (const auto text = peer.text_lookup(*node)) offset = std::min(offset, text->len());
    return {UndoCaret::Position{*node, offset, affinity}};
}

}  // namespace penloft::core
