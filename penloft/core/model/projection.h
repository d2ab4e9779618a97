// Projection: the document as the writer sees it under the current choice of takes: every
// shown text node, marker and choice point in reading order, laid on one offset space. A text
// takes one offset per char, a marker its kind's width, seqs and alts nothing themselves; only
// the take in use of each alt is laid out. Plain value, read-only once built but for
// adjust_text_length; pointers it returns live as long as the projection is not changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/node_path.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

// [start, end).
struct OffsetRange {
    uint64_t start = 0;
    uint64_t end = 0;

    bool empty() const { return start == end; }
    bool operator==(const OffsetRange&) const = default;
};

struct TextEntry {
    // The ULIDs from the root down to the node's parent: texts of one parent share one block, as
    // a document of many short paragraphs holds a text apiece in its top seq.
    NodePath parents;
    Ulid node;
    // Chars of the node's text; as long as `global`.
    OffsetRange local;
    OffsetRange global;

    // Whether `id` is the node's or one of its ancestors'.
    bool lies_in(const Ulid& id) const {
        return node == id || std::ranges::find(parents, id) != parents.end();
    }
};

struct MarkerEntry {
    Ulid node;
    OffsetRange global;
    MarkerKind marker;
};

struct AltEntry {
    // The nearest alt whose take in use holds this one.
    std::optional<Ulid> parent;
    Ulid alt;
    // What its take in use covers; empty when the take is empty or none is shown.
    OffsetRange global;
};

// A char offset inside a text node's text.
struct TextPosition {
    Ulid node;
    uint64_t offset = 0;
    bool operator==(const TextPosition&) const = default;
};

// Where the entries of one child of the top seq begin.
struct TopChildStart {
    // A text's or a marker's ULID is its own entry's; any other child's is kept apart.
    static constexpr uint32_t own_text = UINT32_MAX;
    static constexpr uint32_t own_marker = UINT32_MAX - 1;

    // Indices into the entry lists, which hold fewer than 2^32 entries.
    uint32_t text = 0;
    uint32_t marker = 0;
    uint32_t alt = 0;
    // own_text, own_marker, or where the child's ULID sits among the top nodes kept apart.
    uint32_t node_at = 0;
    uint64_t offset = 0;
    bool operator==(const TopChildStart&) const = default;
};
// One a child of the top seq: a document of many short paragraphs holds hundreds of thousands.
static_assert(sizeof(TopChildStart) == 24);

struct Projection {
    // In reading order.
    std::vector<TextEntry> texts;
    std::vector<MarkerEntry> markers;
    // An alt before every alt nested in its take in use.
    std::vector<AltEntry> alts;
    // The offset after the last entry.
    uint64_t len = 0;
    // The top node when it is a seq; none otherwise.
    std::optional<Ulid> top_seq;
    // One start per child of the top seq, in order; left empty when every child is a text or a
    // marker, whose starts follow from their entries (top_child_starts), as a document of many
    // short paragraphs would keep hundreds of thousands.
    std::vector<TopChildStart> top_children;
    // The ULIDs of the top seq's children that are neither texts nor markers, in order.
    std::vector<Ulid> top_nodes_apart;

    // An alt shows its configured take, or its first one when it has no entry; a configured
    // take that is not among its children shows nothing.
    static Projection build(const DocNode& root, const AltConfiguration& configuration);
    // The same as build, taking from `old` the entries of every child of the top seq that
    // `changed` does not name, so that an edit of a few blocks costs no layout of the others.
    // `old` laid out the document before the edit; every child whose layout the edit changed
    // (its subtree, or the configuration of a choice point in it) must be named. Entries taken
    // leave `old`.
    static Projection relaid(Projection& old, const DocNode& root,
                             const AltConfiguration& configuration,
                             const std::unordered_set<Ulid, UlidHash>& changed);

    // One start per child of the top seq, in order: `top_children`, or the starts its entries
    // give when it is left empty; none without a top seq.
    std::vector<TopChildStart> top_child_starts() const;
    // The ULID of the top seq's child whose entries begin at `start`, one of top_child_starts().
    const Ulid& top_child_node(const TopChildStart& start) const;
    // The ULIDs on `path` that are shown alts, root end first.
    std::vector<Ulid> alts_on_path(std::span<const Ulid> path) const;
    // The first entry of the position's node whose local range holds its offset (ends
    // included), or none.
    const TextEntry* text_entry_at(const TextPosition& position) const;
    // The alts enclosing the position, outermost first; none when the node is not shown.
    std::vector<Ulid> alts_at(const TextPosition& position) const;
    // The topmost alts lying wholly inside [start, end], in list order; an alt whose range is
    // exactly [start, end] is left out when `enclosing` holds it. None without `enclosing`.
    std::vector<const AltEntry*> alts_within(
        uint64_t start, uint64_t end, const std::optional<std::vector<Ulid>>& enclosing) const;
    // The runs of touching markers that lie wholly inside [start, end], in list order; an empty
    // text at a junction cuts a run.
    std::vector<const MarkerEntry*> markers_within(uint64_t start, uint64_t end) const;
    // Patches the projection after the node's text went from `old_length` to `new_length`
    // chars. False when it cannot, and the projection must be built anew.
    bool adjust_text_length(const Ulid& node, uint64_t old_length, uint64_t new_length);
};

}  // namespace penloft::core
