#include "vorn/oplog/stored_block_check.h"

#include <algorithm>

#include "vorn/common/few_threads.h"
#include "vorn/common/list_op.h"
#include "vorn/oplog/changes_block.h"

namespace vorn {

namespace {

// Checking a block takes longer than starting a thread; a few threads take most of the gain.
constexpr size_t kBlocksPerThread = 2;

void push_unless_repeat(std::vector<ContainerID>& into, const ContainerID& container) {
    if (into.empty() || into.back() != container) into.push_back(container);
}

void note_text_op(const ContainerID& container, ID id, const ListOpContent& op,
                  StoredTextOps& into) {
    // A text's ops mostly come in runs.
    uint32_t text = into.ops.empty() ? 0 : into.ops.back().text;
    if (into.texts.empty() || into.texts[text] != container) {
        const auto known = std::ranges::find(into.texts, container);
        text = static_cast<uint32_t>(known - into.texts.begin());
        if (known == into.texts.end()) into.texts.push_back(container);
    }
    StoredTextOp& noted = into.ops.emplace_back();
    noted.text = text;
    noted.id = id;
    if (const auto* insert = op.get<ListOpContent::InsertText>()) {
        noted.pos = insert->pos;
        noted.chars = insert->unicode_len;
        noted.byte_start = into.characters.size();
        into.characters += insert->slice.as_str();
        noted.byte_end = into.characters.size();
    } else if (const auto* del = op.get<ListOpContent::Delete>()) {
        noted.kind = StoredTextOp::Kind::Delete;
        noted.pos = del->span.span.pos;
        noted.signed_len = del->span.span.signed_len;
        noted.deleted_start = del->span.id_start;
    } else if (const auto* start = op.get<ListOpContent::StyleStart>()) {
        noted.kind = StoredTextOp::Kind::StyleStart;
        noted.pos = start->start;
        noted.signed_len = start->end;
    } else {
        noted.kind = StoredTextOp::Kind::StyleEnd;
    }
}

void note_checked_op(const ContainerID& container, ID id, const OpContent& content,
                     CheckedBlock& block) {
    // A container's ops mostly come in runs.
    if (block.touched.empty() || block.touched.back() != container) {
        if (std::ranges::find(block.touched, container) == block.touched.end())
            block.touched.push_back(container);
    }
    const ContainerType type = container.container_type();
    if (type == ContainerType::Counter) {
        const auto* future = content.get<FutureContent>();
        if (const auto* increment = future ? future->get<FutureContent::Counter>() : nullptr)
            block.counter_increments.emplace_back(container, increment->value);
        return;
    }
    const auto* list = content.get<ListOpContent>();
    if (!list) return;
    if (type == ContainerType::Text) {
        block.writes_texts = true;
        note_text_op(container, id, *list, block.text_ops);
        return;
    }
    // Only an insert at the start can never land past the end.
    const auto* insert = list->get<ListOpContent::Insert>();
    if (insert && insert->pos > 0 &&
        (type == ContainerType::List || type == ContainerType::MovableList))
        push_unless_repeat(block.lists_inserted_past_start, container);
}

std::optional<CheckedBlock> check_stored_block(const StoredBlockBytes& stored) {
    auto parsed = ChangesBlock::from_bytes(stored.bytes);
    if (!parsed || parsed->id_start() != stored.key) return std::nullopt;
    CheckedBlock block;
    block.counters = parsed->counter_range;
    ChangesBlockHeader& header = *parsed->bytes->header;
    const auto checked =
        check_block(stored.bytes.span(), header,
                    [&](const ContainerID& id, Counter counter, const OpContent& op) {
                        note_checked_op(id, ID{header.peer, counter}, op, block);
                    });
    if (!checked) return std::nullopt;
    block.header = std::move(parsed->bytes->header);
    return block;
}

}  // namespace

std::optional<std::vector<CheckedBlock>> check_stored_blocks(
    std::span<const StoredBlockBytes> blocks) {
    std::vector<std::optional<CheckedBlock>> checked(blocks.size());
    const unsigned threads = few_threads_for(blocks.size(), kBlocksPerThread);
    const size_t failed = first_failure_on_threads(threads, blocks.size(), [&](size_t i) {
        checked[i] = check_stored_block(blocks[i]);
        return checked[i].has_value();
    });
    if (failed < blocks.size()) return std::nullopt;
    std::vector<CheckedBlock> out;
    out.reserve(blocks.size());
    for (std::optional<CheckedBlock>& block : checked)
        out.push_back(std::move(*block));
    return out;
}

}  // namespace vorn
