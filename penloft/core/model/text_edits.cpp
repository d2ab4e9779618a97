// A peer's text edits and the stable positions of carets in its texts.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/cursor_resolution.h"

namespace penloft::core {

using Unit = vorn::TextHandler::PosUnit;

Result<vorn::TextHandler> Peer::text_lookup(const Ulid& node) {
    const vorn::TreeID tree_node = TRY(find_node(node));
    const vorn::MapHandler meta = TRY(tree().meta_map(tree_node));
    if (auto text = text_container_of(meta)) return *text;
    std::string kind = kind_or_kindless(meta);
    // A text node that lost its container is damaged, not of another kind.
    if (kind == "text") return std::unexpected(Error::Malformed{"text"});
    return std::unexpected(Error::WrongKind{node, std::move(kind), "a text"});
}

Result<void> Peer::insert_text(const Ulid& node, uint64_t offset, std::string_view text) {
    return edit([&]() -> Result<void> {
        const vorn::TextHandler handler = TRY(text_lookup(node));
        TRY(handler.insert(offset, text, Unit::Unicode));
        return {};
    });
}

Result<void> Peer::delete_text(const Ulid& node, uint64_t offset, uint64_t len) {
    return edit([&]() -> Result<void> {
        const vorn::TextHandler handler = TRY(text_lookup(node));
        TRY(handler.delete_(offset, len, Unit::Unicode));
        return {};
    });
}

Result<NodeCursor> Peer::cursor_at(const TextPosition& position, bool affinity) {
    const vorn::TextHandler text = TRY(text_lookup(position.node));
    const uint64_t len = text.len();
    const uint64_t offset = position.offset;
    uint64_t anchor = 0;
    vorn::Side side = vorn::Side::Left;
    if (len == 0) {
        anchor = 0;
    } else if (!affinity && offset > 0) {
        anchor = offset - 1;
        side = vorn::Side::Right;
    } else if (offset < len) {
        anchor = offset;
    } else {
        anchor = len - 1;
        side = vorn::Side::Right;
    }
    auto cursor = text.get_cursor(anchor, side, false);
    if (!cursor) return std::unexpected(Error::OutOfRange{position.node, offset, offset, len});
    return NodeCursor{std::move(*cursor), position.node};
}

Result<TextPosition> Peer::cursor_position(const NodeCursor& cursor) {
    // A character that a structure edit moved is followed to its copy, and on, when that moved.
    // A move note names only characters its move deleted, so the note is read first: the
    // engine's look for where a deleted character stood walks its history.
    NodeCursor moved = cursor;
    for (int hops = 0; hops < 8 && cursor.cursor.id; ++hops) {
        const auto copy = moved_copy(moved);
        if (!copy) break;
        moved = *copy;
        const auto there = vorn::cursor_position(doc_, moved.cursor);
        if (!there) break;
        if (!there->refreshed) {
            const Ulid node = node_of_text_container(moved.cursor.container).value_or(moved.node);
            const vorn::TextHandler text = TRY(text_lookup(node));
            const auto& position = there->position;
            const uint64_t offset = position.index + (position.side == vorn::Side::Right ? 1 : 0);
            return TextPosition{node, std::min(offset, text.len())};
        }
    }
    const auto resolved = vorn::cursor_position(doc_, cursor.cursor);
    if (!resolved) return std::unexpected(Error::Anchor{resolved.error()});
    // The text the cursor was made in may have parted from the ULID it was made under.
    const Ulid node = node_of_text_container(cursor.cursor.container).value_or(cursor.node);
    const vorn::TextHandler text = TRY(text_lookup(node));
    const auto& position = resolved->position;
    const uint64_t offset = position.index + (position.side == vorn::Side::Right ? 1 : 0);
    return TextPosition{node, std::min(offset, text.len())};
}

vorn::Bytes NodeCursor::to_bytes() const {
    vorn::Bytes out;
    for (const uint64_t half : {node.hi, node.lo}) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<uint8_t>(half >> shift));
    }
    const vorn::Bytes engine = cursor.encode();
    out.insert(out.end(), engine.begin(), engine.end());
    return out;
}

}  // namespace penloft::core
