/*
 * Builds a detached copy of one text from the document's state and then steers it between versions
 * with diffs computed from the op log. `of` takes the copy's elements and its version under both
 * document locks; from then on the pair `version_` and `state_` must describe the same moment,
 * since `move_to` diffs from `version_` and applies the result to `state_`. Each call takes the
 * locks it needs and lets them go on return.
 */
#include "vorn/doc/text_past.h"

#include <utility>
#include <variant>

#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/doc/doc_event.h"
#include "vorn/doc/document_record.h"
#include "vorn/state/richtext_state.h"
#include "vorn/state/richtext/richtext_state_loader.h"

namespace vorn {

TextPast::TextPast(ContainerID text, ContainerIdx idx, VersionVector version,
                   std::unique_ptr<RichtextState> state)
    : text_(std::move(text)), idx_(idx), version_(std::move(version)), state_(std::move(state)) {}

TextPast::TextPast(TextPast&&) noexcept = default;
TextPast& TextPast::operator=(TextPast&&) noexcept = default;
TextPast::~TextPast() = default;

// The op log is locked before the state, the same order a transaction uses. Both stay locked until
// the end, so the version read from the state matches the elements copied from it.
Result<TextPast, VornError> TextPast::of(const VornDoc& doc, const ContainerID& text) {
    const std::optional<ContainerIdx> idx = doc->arena->id_to_idx(text);
    if (!idx) return std::unexpected(VornError::NotFoundError{"the document never held the text"});
    auto oplog = doc->op_log->lock();
    auto state = doc->state->lock();
    // A transaction open on other containers does no harm here; the check asks about this text
    // alone.
    if (state->is_in_txn() && state->txn_changed_containers().contains(*idx)) {
        return std::unexpected(
            VornError::TransactionError{"the open transaction changed the text"});
    }
    std::optional<VersionVector> version = oplog->dag().frontiers_to_vv(state->frontiers());
    if (!version) {
        return std::unexpected(
            VornError::NotFoundError{"the state's version is not in the op log"});
    }
    // The elements are copied, not the tree they stand in: the copy is built when first moved.
    richtext::RichtextStateLoader elements;
    const bool held = state->visit_text_elems(*idx, [&](const richtext::RichtextElem& elem) {
        elements.push(elem);
        return true;
    });
    // When the visit reports no text, the copy starts empty but still carries the state's version,
    // so a later move can fill it.
    auto copy = held ? std::make_unique<RichtextState>(*idx, doc->config.text_styles,
                                                       std::move(elements))
                     : std::make_unique<RichtextState>(*idx, doc->config.text_styles);
    return TextPast(text, *idx, std::move(*version), std::move(copy));
}

Result<std::vector<TextDelta>, VornError> TextPast::move_to(const VornDoc& doc,
                                                            const VersionVector& target) {
    // No lock is taken and no diff computed when the copy already stands at the target.
    if (target == version_) return std::vector<TextDelta>{};
    auto oplog = doc->op_log->lock();
    VornDag& dag = oplog->dag();
    // The refusals come before anything is changed, so an error leaves both `version_` and the
    // copy as they were.
    if (!oplog->vv().at_or_above(target)) {
        return std::unexpected(
            VornError::NotFoundError{"the op log does not hold the version"});
    }
    const Frontiers from = dag.vv_to_frontiers(version_);
    const Frontiers to = dag.vv_to_frontiers(target);
    if (dag.is_before_shallow_root(to))
        return std::unexpected(VornError::SwitchToVersionBeforeShallowRoot{});
    // A text whose ops since the target delete nothing the target holds is read off the copy.
    const SourceTextReader source_text = [&](ContainerIdx idx, const TextElemVisitor& visit) {
        // The calculator may ask for the source text; the answer comes from this copy, which
        // stands at `version_`, and not from the document's state, which may be at another
        // version.
        if (idx != idx_) return false;
        state_->inner().for_each_elem(visit);
        return true;
    };
    DiffCalculator calculator(DiffCalculator::RetainMode::Once);
    // The filter keeps the calculation to this one container, whatever else changed between the
    // two versions.
    DiffCalcResult diff =
        calculator.calc_diff(*oplog, version_, from, target, to,
                             [&](ContainerIdx each) { return each == idx_; }, nullptr, source_text);
    TextDeltaRope change;
    for (CalcContainerDiff& entry : diff.diffs) {
        auto* inner = entry.idx == idx_ ? std::get_if<InnerDiff>(&entry.diff) : nullptr;
        auto* text = inner ? std::get_if<richtext::RichtextDiff>(inner) : nullptr;
        if (!text) continue;
        // A revived text is applied without conversion, and the change reported is the whole state
        // read back afterwards; otherwise the conversion happens while the diff is applied.
        if (entry.revived) {
            state_->apply_diff(*text);
            change = state_->to_diff();
        } else {
            change = state_->apply_diff_and_convert(*text);
        }
    }
    // Set after the diffs are applied, and also when none touched the text, so that the next move
    // starts from here.
    version_ = target;
    return event::text_to_public(change);
}

std::vector<ID> TextPast::ids() const {
    std::vector<ID> ids;
    state_->inner().for_each_elem([&](const richtext::RichtextElem& elem) {
        // Elements that are not text, such as style anchors, are passed over. A chunk stores its
        // first id and its length: first counter 7 and length 3 give counters 7, 8 and 9.
        if (const richtext::TextChunk* chunk = elem.as_text()) {
            const ID first = chunk->id().id();
            for (int32_t i = 0; i < chunk->unicode_len(); ++i)
                ids.push_back(ID{first.peer, first.counter + i});
        }
        return true;
    });
    return ids;
}

}  // namespace vorn
