/*
 * Decodes whole stored blocks on a few threads and gathers what a load wants to know of their ops.
 * check_stored_blocks hands each index to check_stored_block, which parses one block and runs
 * check_block over it; every op that reads is passed to a BlockNotes, which sorts it by container
 * type into the CheckedBlock. The threads share no output, since each result goes into the slot of
 * its own index. One block that fails makes the whole answer nullopt.
 */
#include "vorn/oplog/stored_block_check.h"

#include <cstdint>

#include "vorn/common/few_threads.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/list_op.h"
#include "vorn/oplog/changes_block.h"

namespace vorn {

// Two bit places out of 256, one from each half of the hash. A hash of 0x4600000103 gives 0x103 %
// 256 = 3 and 0x46 = 70, so add sets bit 3 of word 0 and bit 6 of word 1.
std::pair<size_t, size_t> ContainerBits::bits_of(const ContainerID& id) {
    const uint64_t hash = hash_of(id);
    return {hash % 256, (hash >> 32) % 256};
}

void ContainerBits::add(const ContainerID& id) {
    const auto [a, b] = bits_of(id);
    words_[a / 64] |= uint64_t{1} << (a % 64);
    words_[b / 64] |= uint64_t{1} << (b % 64);
}

// False is certain, since add sets both bits and nothing clears them. True may be chance, when
// other containers have set the same bits, so a caller still has to look at the container itself.
bool ContainerBits::may_hold(const ContainerID& id) const {
    const auto [a, b] = bits_of(id);
    return (words_[a / 64] >> (a % 64) & 1) != 0 && (words_[b / 64] >> (b % 64) & 1) != 0;
}

namespace {

// Checking a block takes longer than starting a thread; a few threads take most of the gain.
constexpr size_t kBlocksPerThread = 2;

// Where each of a block's containers went among its notes, by its index in the block's table:
// a block's ops name a few containers, often in turn.
class BlockNotes {
public:
    explicit BlockNotes(CheckedBlock& block) : block_(block) {}

    // Must be called in the order of the ops, as the lists it fills keep that order. `container`
    // has to index `cids`, and each call has to pass the same table, because the slots are sized
    // from the first one.
    void note(const std::vector<ContainerID>& cids, uint32_t container, ID id,
              const OpContent& content) {
        if (slots_.empty()) slots_.resize(cids.size());
        Slots& slots = slots_[container];
        const ContainerID& cid = cids[container];
        if (!slots.touched) {
            slots.touched = true;
            block_.touched.push_back(cid);
            block_.touched_bits.add(cid);
        }
        const ContainerType type = cid.container_type();
        if (type == ContainerType::Counter) {
            // Other content on a counter adds no increment, though the container already counts as
            // touched.
            const auto* future = content.get<FutureContent>();
            if (const auto* increment = future ? future->get<FutureContent::Counter>() : nullptr)
                block_.counter_increments.emplace_back(cid, increment->value);
            return;
        }
        const auto* list = content.get<ListOpContent>();
        if (!list) return;
        if (type == ContainerType::Text) {
            block_.writes_texts = true;
            // A text gets its number at its first op here, so the numbers follow the order of
            // first writes and hold within this block alone.
            if (slots.text == kNone) {
                slots.text = static_cast<uint32_t>(block_.text_ops.texts.size());
                block_.text_ops.texts.push_back(cid);
            }
            note_text_op(slots.text, id, *list, block_.text_ops);
            return;
        }
        // Only an insert at the start can never land past the end.
        const auto* insert = list->get<ListOpContent::Insert>();
        // Only the last entry is compared: inserts past the start into lists A, A, B, A leave A,
        // B, A, so a container can appear more than once.
        if (insert && insert->pos > 0 &&
            (type == ContainerType::List || type == ContainerType::MovableList) &&
            (block_.lists_inserted_past_start.empty() ||
             block_.lists_inserted_past_start.back() != cid))
            block_.lists_inserted_past_start.push_back(cid);
    }

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Slots {
        bool touched = false;
        uint32_t text = kNone;
    };

    static void note_text_op(uint32_t text, ID id, const ListOpContent& op, StoredTextOps& into) {
        // The kind starts as Insert, which is why the insert branch leaves it unset.
        StoredTextOp& noted = into.ops.emplace_back();
        noted.text = text;
        noted.id = id;
        if (const auto* insert = op.get<ListOpContent::InsertText>()) {
            noted.pos = insert->pos;
            noted.chars = insert->unicode_len;
            // Byte places are taken around the append. With two bytes already held, inserting one
            // two-byte character gives [2, 4) while chars is 1.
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

    CheckedBlock& block_;
    std::vector<Slots> slots_;
};

std::optional<CheckedBlock> check_stored_block(const StoredBlockBytes& stored) {
    auto parsed = ChangesBlock::from_bytes(stored.bytes);
    // The id inside the bytes has to match the key, or lookups by key would land on another
    // block's ops.
    if (!parsed || parsed->id_start() != stored.key) return std::nullopt;
    CheckedBlock block;
    block.counters = parsed->counter_range;
    ChangesBlockHeader& header = *parsed->bytes->header;
    BlockNotes notes(block);
    const auto checked = check_block(
        stored.bytes.span(), header, [&](uint32_t container, Counter counter, const OpContent& op) {
            notes.note(*header.cids, container, ID{header.peer, counter}, op);
        });
    if (!checked) return std::nullopt;
    // The callback above reads header.cids through a reference, so ownership moves out only when
    // the check is over.
    block.header = std::move(parsed->bytes->header);
    return block;
}

}  // namespace

std::optional<std::vector<CheckedBlock>> check_stored_blocks(
    std::span<const StoredBlockBytes> blocks) {
    // Sized up front, so that threads write to separate slots and the vector never moves under
    // them.
    std::vector<std::optional<CheckedBlock>> checked(blocks.size());
    const unsigned threads = few_threads_for(blocks.size(), kBlocksPerThread);
    const size_t failed = first_failure_on_threads(threads, blocks.size(), [&](size_t i) {
        checked[i] = check_stored_block(blocks[i]);
        return checked[i].has_value();
    });
    if (failed < blocks.size()) return std::nullopt;
    std::vector<CheckedBlock> out;
    out.reserve(blocks.size());
    // Every slot holds a value here, because a failure has already returned.
    for (std::optional<CheckedBlock>& block : checked)
        out.push_back(std::move(*block));
    return out;
}

}  // namespace vorn
