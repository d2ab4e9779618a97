// RichtextState: the state of one text container: its text and the anchors of its styles in one
// B-tree of elements whose nodes cache their lengths in four units, the style range map beside
// it, and a cache of one leaf for consecutive typing. It has no lock: the document state's lock
// guards it, and even lookups through the leaf cache need exclusive access.
//
// Positions are entity indices unless a unit is named. A text position (any unit but Entity)
// that falls where style anchors stand names the place after them. Callers check positions
// against the lengths first; a position past the text is a broken precondition.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/common/str_arena.h"
#include "vorn/common/value.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/richtext/richtext_elem.h"
#include "vorn/state/richtext/style_range_map.h"

namespace vorn::richtext {

class RichtextStateLoader;
class RichtextStyledIter;

// Style key to the value of the op in force.
using Attributes = HashMap<InternalString, VornValue>;

// The value of the greatest op of every non-empty set; keys with an empty set are left out.
Attributes styles_to_attributes(const Styles& styles);

// Which keys a styled read gives: all in force, or only those whose value is not null (the
// keys that words marked and unmarked many times pile up as null are skipped unbuilt).
enum class UnsetKeys : uint8_t { Kept, Skipped };

// One run of a text slice: text whose characters all carry the same attributes.
struct TextSliceRun {
    std::string text;
    Attributes attributes;
    bool operator==(const TextSliceRun&) const = default;
};

// A text element of the state and the attributes in force at its first character.
struct StyledText {
    ArenaTextSlice text;
    Attributes attributes;
};

struct IndexRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const IndexRange&) const = default;
};

// What a delete did.
struct DrainResult {
    // Removed End anchors took a style away from text that remains; `affected` (entities) and
    // `affected_event` say where, and mean nothing otherwise.
    bool styles_changed = false;
    IndexRange affected;
    IndexRange affected_event;
    IndexRange deleted_event;
    bool operator==(const DrainResult&) const = default;
};

struct InsertElemResult {
    uint64_t event_index = 0;  // of the place the element went
    // What the style range map gave the new entities, borrowed until its next change; none
    // without a map.
    const Styles* styles = nullptr;
};

// Characters of consecutive ids of one peer at consecutive entity indices.
struct EntityRangeWithId {
    PeerID peer = 0;
    Counter counter = 0;  // of the first character
    uint64_t entity_start = 0;
    uint64_t entity_end = 0;
    uint64_t len = 0;  // characters
    bool operator==(const EntityRangeWithId&) const = default;
};

// Where typed text goes: an entity index and the cursor there (none in an empty text).
struct InsertPos {
    uint64_t entity_index = 0;
    std::optional<RichtextCursor> cursor;
    bool operator==(const InsertPos&) const = default;
};

// The entity range of a mark, and the one style range element covering it, if one does
// (borrowed until the state's next change).
struct MarkRange {
    uint64_t start = 0;
    uint64_t end = 0;
    const StyleRangeMap::Elem* elem = nullptr;
};

// Receives each removed piece of a delete in document order: a text part or a whole anchor.
using DrainCollector = std::function<void(RichtextElem&&)>;

class RichtextState {
public:
    // Empty, without a style range map.
    RichtextState() = default;
    // The elements in one pass, unmerged, then every closed style of the loader annotated.
    static RichtextState from_loader(RichtextStateLoader loader);

    // --- Elements and lengths ---

    bool is_empty() const { return tree_.empty(); }
    uint64_t len(PosUnit unit) const { return tree_.root_cache().get(unit); }
    const RichtextTree& elems() const { return tree_; }
    // Null until a style is marked or loaded.
    const StyleRangeMap* style_ranges() const { return style_ranges_.get(); }
    // Hands the UTF-8 text of every text element to `write` (std::string_view -> Result<void,
    // E>) in order; the first failure stops the walk and is returned.
    template <class Write>
    auto write_text(Write&& write) const -> decltype(write(std::string_view{}));

    // --- Positions ---

    // The number of units before the cursor.
    uint64_t cursor_to_index(RichtextCursor cursor, PosUnit unit) const;
    // 0 when empty.
    uint64_t index_to_event_index(uint64_t pos, PosUnit unit) const;
    uint64_t event_index_to_unit(uint64_t event_index, PosUnit unit) const;

    // --- Reads ---

    // The runs of [start, end) in `unit`, cut wherever the attributes change.
    [[nodiscard]] Result<std::vector<TextSliceRun>, VornError> get_text_slice(uint64_t start,
                                                                              uint64_t end,
                                                                              PosUnit unit) const;
    // The whole text as a list of maps {"insert": text, "attributes": map when not empty}.
    VornValue get_delta() const;
    // The text elements with their attributes; valid until the next change.
    RichtextStyledIter iter_with_styles(UnsetKeys unset = UnsetKeys::Kept) const;
    // The characters of [start, start + len) in `unit` as runs of consecutive ids; empty when
    // len is 0 or the range passes the end.
    std::vector<EntityRangeWithId> entity_ranges_for_text_range(uint64_t start, uint64_t len,
                                                                PosUnit unit) const;
    // The same, starting from the leaf cache when it holds `start`, as a delete next to the
    // last edit does.
    std::vector<EntityRangeWithId> entity_ranges_for_text_range(uint64_t start, uint64_t len,
                                                                PosUnit unit);
    // The one run of the Unicode or Event range [start, start + len) when it lies inside the
    // text element the leaf cache holds, as entity_ranges_for_text_range gives it; none
    // otherwise.
    std::optional<EntityRangeWithId> entity_range_in_cached_text(uint64_t start, uint64_t len,
                                                                 PosUnit unit);
    // The id of the character at `pos`.
    std::optional<ID> id_at_text_pos(uint64_t pos, PosUnit unit) const;
    // The element holding entity index `pos`, valid until the next change; none past the end.
    std::optional<ElemAt> elem_at_entity(uint64_t pos) const;

    // --- Edits ---

    // Inserts text as one chunk whose first character has `id`; the bytes must be UTF-8
    // (fatal otherwise). It joins the chunk before it when ids and bytes continue it. Returns
    // where the text begins and caches that leaf.
    RichtextCursor insert_at_entity_index(uint64_t pos, ArenaTextSlice text, IdFull id);
    // The same for text whose lengths the caller counted already; they must be its own.
    // Typing on at the end of the cached chunk takes no handle on the text's buffer.
    RichtextCursor insert_counted_at_entity_index(uint64_t pos, const ArenaTextSlice& text,
                                                  IdFull id, int32_t unicode_len,
                                                  int32_t utf16_len);
    // Inserts one element exactly at `pos`: at a boundary, before the later element.
    InsertElemResult insert_elem_at_entity_index(uint64_t pos, RichtextElem elem);
    // Removes the entities [pos, pos + len), len at least 1; past the end is fatal.
    DrainResult drain_by_entity_index(uint64_t pos, uint64_t len,
                                      const DrainCollector& collector = {});
    // Removes the entities [pos, pos + len) as drain_by_entity_index does, when they lie inside
    // the text element the leaf cache holds and a part of it stays; that leaf stays cached.
    // False, with nothing changed, otherwise.
    bool drain_in_cached_text(uint64_t pos, uint64_t len);
    // Applies `style` to [start, end): an End anchor at end, a Start anchor at start, and the
    // style's run over both. Fatal on an empty text.
    void mark(uint64_t start, uint64_t end, StyleOpRef style);
    // Sets `style` over the entities [start, end) that its anchors, already in place, bound: a
    // resting key wakes first, and a key that an unmark leaves in force nowhere rests.
    void annotate_style(uint64_t start, uint64_t end, const StyleOpRef& style);
    // Brings a resting `key` back to the style runs, as the ops in its anchors set it.
    void wake_if_resting(std::string_view key);
    // Creates the style range map when there is none. Empties the leaf cache.
    StyleRangeMap& ensure_style_ranges();

    // --- Insert positions ---

    // Where text typed at `pos` goes: next to style anchors, on the side that the anchors'
    // expand flags choose. The answer is the same whether or not the leaf cache holds it.
    InsertPos find_text_insert_pos(uint64_t pos, PosUnit unit);
    // The cursor for `pos` when the cached leaf spans it (both ends included).
    std::optional<RichtextCursor> cursor_from_cache(uint64_t pos, PosUnit unit);
    // The cached leaf's start in `unit`; none when nothing is cached.
    std::optional<uint64_t> cached_leaf_start(PosUnit unit);
    // Both ends as typed text would land, start first.
    MarkRange entity_range_for_mark(uint64_t start, uint64_t end, PosUnit unit);

    // Verifies the element tree and the style range map (tests).
    void check() const;

private:
    struct CursorCache {
        std::optional<LeafIndex> leaf;
        std::array<std::optional<uint64_t>, 5> starts;  // by PosUnit
    };

    void clear_cursor_cache() { cursor_cache_ = {}; }
    void cache_leaf(LeafIndex leaf, uint64_t entity_start);
    void remember(const InsertPos& answer);
    uint64_t cached_start(PosUnit unit);
    std::optional<InsertPos> insert_pos_from_cache(uint64_t pos, PosUnit unit);
    InsertPos insert_pos_by_rule(uint64_t pos, PosUnit unit) const;
    InsertPos anchor_rule(LeafIndex first_anchor, uint64_t entity_index) const;
    uint64_t entity_to_event(uint64_t entity_index) const;
    // Removes the characters [offset, offset + count) of `text`, the element at `leaf`, which
    // keeps the rest.
    void cut_text(LeafIndex leaf, const TextChunk& text, uint32_t offset, uint32_t count);
    // Sets the ops of the resting `key` again over the entities their anchors bound; the
    // entities they cover.
    IndexRange wake_style(const InternalString& key);
    // The characters [offset, offset + count) of `text`, the first at entity index `entity`.
    static EntityRangeWithId run_of(const TextChunk& text, uint64_t offset, uint64_t entity,
                                    uint64_t count);
    // The runs from `from`, the place of `start` in `unit`, whose entity index is `entity`.
    std::vector<EntityRangeWithId> entity_ranges_from(RichtextCursor from, uint64_t entity,
                                                      uint64_t start, uint64_t len,
                                                      PosUnit unit) const;

    RichtextTree tree_;
    // Boxed: most texts carry no style, and every text would pay for the map's size.
    std::unique_ptr<StyleRangeMap> style_ranges_;
    CursorCache cursor_cache_;
};

// The state's text elements paired with the attributes in force at their first characters.
// The element of `state` holding position `pos` in `unit` and the offset in it (Event is asked
// as Unicode). Absent when the state is empty; not found when no text element holds the
// position (past the end, or only anchors after it).
std::optional<QueryResult> richtext_btree_find_by_pos(const RichtextState& state, PosUnit unit,
                                                      uint64_t pos);

class RichtextStyledIter {
public:
    std::optional<StyledText> next();

private:
    friend class RichtextState;
    // A run of styles; its attributes are worked out when text first falls in it, so runs
    // that hold only anchors cost nothing however many keys they carry.
    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;
        const Styles* styles = nullptr;  // none: the unstyled run of a state without a map
        std::optional<Attributes> attributes;
    };
    RichtextStyledIter(RichtextTree::Iter at, RichtextTree::Iter end,
                       std::optional<StyleRangeMap::StyledIter> ranges, UnsetKeys unset);
    Attributes attributes_at(uint64_t index);

    RichtextTree::Iter at_;
    RichtextTree::Iter end_;
    std::optional<StyleRangeMap::StyledIter> ranges_;
    UnsetKeys unset_;
    std::optional<Range> current_;
    uint64_t index_ = 0;
};

template <class Write>
auto RichtextState::write_text(Write&& write) const -> decltype(write(std::string_view{})) {
    for (const RichtextElem& elem : tree_) {
        const TextChunk* text = elem.as_text();
        if (text == nullptr) continue;
        if (auto written = write(text->text().as_str()); !written) return written;
    }
    return {};
}

}  // namespace vorn::richtext
