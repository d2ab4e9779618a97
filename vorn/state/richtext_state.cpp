#include "vorn/state/richtext_state.h"

#include <optional>
#include <utility>
#include <variant>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// The inserted text as one chunk, its lengths counted as the element tree counts them.
richtext::TextChunk first_chunk(const ListOpContent::InsertText& insert, IdFull id) {
    if (insert.slice.size() != insert.unicode_len) return richtext::TextChunk(insert.slice, id);
    const auto len = static_cast<int32_t>(insert.unicode_len);
    return richtext::TextChunk(insert.slice, id, len, len);
}

}  // namespace

RichtextState::RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config)
    : idx_(idx), config_(std::move(config)), inner_(richtext::RichtextStateLoader{}) {}

RichtextState::RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config,
                             richtext::RichtextStateLoader loader)
    : idx_(idx), config_(std::move(config)), inner_(std::move(loader)) {}

Result<std::vector<ContainerID>, VornError> RichtextState::apply_local_op(const OpContent& content,
                                                                          IdFull id) {
    const ListOpContent* list = content.get<ListOpContent>();
    if (list == nullptr) fatal("internal error: entered unreachable code");
    list->visit(
        Overloaded{
            [&](const ListOpContent::InsertText& insert) { apply_local_insert(insert, id); },
            [&](const ListOpContent::Delete& del) { apply_local_delete(del.span.span); },
            [&](const ListOpContent::StyleStart& style) {
                ++change_counter_;
                built().mark(
                    style.start, style.end,
                    std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
                        id.lamport, id.peer, id.counter, style.key, *style.value, style.info}));
            },
            [&](const ListOpContent::StyleEnd&) { ++change_counter_; },
            [&](const ListOpContent::Set&) { ++change_counter_; },
            [](const ListOpContent::Insert&) { fatal("internal error: entered unreachable code"); },
            [](const ListOpContent::Move&) { fatal("internal error: entered unreachable code"); },
        });
    return std::vector<ContainerID>{};
}

void RichtextState::apply_local_insert(const ListOpContent::InsertText& insert, IdFull id) {
    ++change_counter_;
    // Most texts only ever get their first text (an import writes each paragraph once): kept
    // as one decoded element, it costs no element tree.
    if (richtext::RichtextStateLoader* unbuilt = inner_.loader();
        unbuilt != nullptr && unbuilt->elements().empty() && !unbuilt->has_styles()) {
        if (insert.pos != 0) fatal("a text insert lies past the end of an empty text");
        unbuilt->push(first_chunk(insert, id));
        return;
    }
    // The op's length is the arena's count of its characters: one a byte, the text is ASCII,
    // every length that count and nothing left to check.
    if (insert.slice.size() == insert.unicode_len) {
        const auto len = static_cast<int32_t>(insert.unicode_len);
        built().insert_counted_at_entity_index(insert.pos, insert.slice, id, len, len);
    } else {
        built().insert_at_entity_index(insert.pos, insert.slice, id);
    }
}

std::optional<uint64_t> RichtextState::plain_len() const {
    if (const richtext::RichtextStateLoader* unbuilt = inner_.loader()) {
        if (unbuilt->has_styles()) return std::nullopt;
        return unbuilt->entity_len();
    }
    const richtext::RichtextState& state = *inner_.built();
    const richtext::StyleRangeMap* ranges = state.style_ranges();
    const uint64_t len = state.len(richtext::PosUnit::Unicode);
    if ((ranges && ranges->has_style()) || state.len(richtext::PosUnit::Entity) != len)
        return std::nullopt;
    return len;
}

void RichtextState::apply_local_delete(const DeleteSpan& span) {
    ++change_counter_;
    if (span.signed_len == 0) return;
    // A backward delete ends at pos.
    const int64_t start = span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
    richtext::RichtextState& state = built();
    // Deleting next to the last edit needs no search and no record of what went.
    if (state.drain_in_cached_text(static_cast<uint64_t>(start), span.len())) return;
    state.drain_by_entity_index(static_cast<uint64_t>(start), span.len());
}

void collect_removed_style_key(HashSet<InternalString>& keys, richtext::RichtextElem&& removed) {
    if (const richtext::StyleAnchor* anchor = removed.as_anchor()) keys.insert(anchor->style->key);
}

}  // namespace vorn
