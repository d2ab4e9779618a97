#include "vorn/state/richtext_state.h"

#include <utility>
#include <variant>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

RichtextState::RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config)
    : idx_(idx), config_(std::move(config)) {}

RichtextState::RichtextState(ContainerIdx idx, std::shared_ptr<StyleConfigCell> config,
                             richtext::RichtextStateLoader loader)
    : idx_(idx), config_(std::move(config)), inner_(std::move(loader)) {}

Result<std::vector<ContainerID>, VornError> RichtextState::apply_local_op(const OpContent& content,
                                                                          IdFull id) {
    ++change_counter_;
    const ListOpContent* list = content.get<ListOpContent>();
    if (list == nullptr) fatal("internal error: entered unreachable code");
    std::visit(
        Overloaded{
            [&](const ListOpContent::InsertText& insert) {
                built().insert_at_entity_index(insert.pos, insert.slice, id);
            },
            [&](const ListOpContent::Delete& del) {
                const int64_t pos = del.span.span.pos;
                const int64_t len = del.span.span.signed_len;
                if (len == 0) return;
                // A backward delete ends at pos.
                const int64_t start = len > 0 ? pos : pos + len + 1;
                const uint64_t count =
                    len > 0 ? static_cast<uint64_t>(len) : uint64_t{0} - static_cast<uint64_t>(len);
                built().drain_by_entity_index(static_cast<uint64_t>(start), count);
            },
            [&](const ListOpContent::StyleStart& style) {
                built().mark(
                    style.start, style.end,
                    std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
                        id.lamport, id.peer, id.counter, style.key, style.value, style.info}));
            },
            [](const ListOpContent::StyleEnd&) {},
            [](const ListOpContent::Set&) {},
            [](const ListOpContent::Insert&) { fatal("internal error: entered unreachable code"); },
            [](const ListOpContent::Move&) { fatal("internal error: entered unreachable code"); },
        },
        list->variant());
    return std::vector<ContainerID>{};
}

void collect_removed_style_key(HashSet<InternalString>& keys, richtext::RichtextElem&& removed) {
    if (const richtext::StyleAnchor* anchor = removed.as_anchor()) keys.insert(anchor->style->key);
}

}  // namespace vorn
