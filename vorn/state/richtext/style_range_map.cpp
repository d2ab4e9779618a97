/*
 * Keeps the styles over a text as a tree of runs, each with a length in entities and a sorted set
 * of ops per key. Positions are found by summing lengths. Annotating cuts runs at both edges and
 * adds the op between them; edits of the text lengthen, add, shorten or drop runs; deleting an End
 * anchor walks back and takes its op out. A key in force nowhere can be put to rest, which empties
 * it from the runs, and it must be woken before it is annotated again. Until the first annotate,
 * inserts and removals leave the map alone.
 */
#include "vorn/state/richtext/style_range_map.h"

#include <algorithm>
#include <string>
#include <utility>

#include "vorn/common/fatal.h"

namespace vorn::richtext {

namespace {

bool pair_less(const StyleOpRef& op, IdLp id) {
    return op->idlp() < id;
}

}  // namespace

// Ops stay sorted by their lamport and peer pair, which the binary searches here rely on. An op
// already present is refused, so applying the same style twice does no harm.
bool StyleSet::insert(StyleOpRef op) {
    const IdLp id = op->idlp();
    const auto at = std::lower_bound(ops_.begin(), ops_.end(), id, pair_less);
    if (at != ops_.end() && (*at)->idlp() == id) return false;
    ops_.insert(at, std::move(op));
    return true;
}

bool StyleSet::remove(IdLp op) {
    const auto at = std::lower_bound(ops_.begin(), ops_.end(), op, pair_less);
    if (at == ops_.end() || (*at)->idlp() != op) return false;
    ops_.erase(at);
    return true;
}

bool StyleSet::contains(IdLp op) const {
    const auto at = std::lower_bound(ops_.begin(), ops_.end(), op, pair_less);
    return at != ops_.end() && (*at)->idlp() == op;
}

// Walking this set in order keeps the result sorted, so no further sort is needed.
StyleSet StyleSet::common_with(const StyleSet& other) const {
    StyleSet out;
    for (const StyleOpRef& op : ops_)
        if (other.contains(op->idlp())) out.ops_.push_back(op);
    return out;
}

// Compares the identifying pairs only; the values of the ops are not looked at.
bool operator==(const StyleSet& a, const StyleSet& b) {
    return std::equal(
        a.ops_.begin(), a.ops_.end(), b.ops_.begin(), b.ops_.end(),
        [](const StyleOpRef& x, const StyleOpRef& y) { return x->idlp() == y->idlp(); });
}

void debug_fmt(DebugOut& out, const StyleSet& set) {
    std::string ops;
    DebugOut nested(ops, out.alternate(), out.hex());
    DebugList list(nested, "{", "}");
    for (const StyleOpRef& op : set.ops())
        list.item(*op);
    list.finish();
    DebugStruct(out, "StyleValue").entry("set", ops).finish();
}

namespace {

// Keys such as a comment's carry ids that grow with time, so the key an edit marks or unmarks
// is most often the greatest of the text it covers, where words marked and unmarked many times
// hold many keys: it is looked for at the end first.
template <class Map>
auto find_key(Map& styles, std::string_view key) {
    if (!styles.empty()) {
        const auto last = std::prev(styles.end());
        if (last->first.as_str() == key) return last;
        // Styles are ordered by key text, so a key beyond the last one cannot be present and the
        // full search is saved.
        if (last->first.as_str() < key) return styles.end();
    }
    return styles.find(key);
}

// The ops both hold, key by key; both maps are walked once in their order.
Styles common_styles(const Styles& left, const Styles& right) {
    Styles common;
    auto other = right.begin();
    for (const auto& [key, ops] : left) {
        // Both maps are sorted by key, so the right side only moves forward and one pass over each
        // is enough.
        while (other != right.end() && other->first.as_str() < key.as_str())
            ++other;
        if (other == right.end()) break;
        if (other->first.as_str() != key.as_str()) continue;
        StyleSet shared = ops.common_with(other->second);
        // Keys arrive in rising order, so each new one belongs at the end and the hint is exact.
        // Keys without a shared op are left out.
        if (!shared.empty()) common.emplace_hint(common.end(), key, std::move(shared));
    }
    return common;
}

// Whether `outer` holds every op of `inner` under the same key, and `inner` no empty set: then
// the ops they share are exactly `inner`'s.
bool holds_all(const Styles& outer, const Styles& inner) {
    auto at = outer.begin();
    for (const auto& [key, ops] : inner) {
        if (ops.empty()) return false;
        while (at != outer.end() && at->first.as_str() < key.as_str())
            ++at;
        if (at == outer.end() || at->first.as_str() != key.as_str()) return false;
        for (const StyleOpRef& op : ops.ops())
            if (!at->second.contains(op->idlp())) return false;
    }
    return true;
}

// The same, where the same interned entry is the same key, found without reading either text.
template <class Map>
auto find_key(Map& styles, const InternalString& key) {
    // Tried before any text is compared; a miss here proves nothing, so the search by text
    // follows.
    if (!styles.empty() && std::prev(styles.end())->first.shares_entry_with(key))
        return std::prev(styles.end());
    return find_key(styles, key.as_str());
}

StyleSet& set_of(Styles& styles, const InternalString& key) {
    const auto at = find_key(styles, key);
    if (at != styles.end()) return at->second;
    // The end position serves as the insertion hint, which is exact when the key is greater than
    // those present. The new set is empty, so the caller has to add an op to it.
    return styles.emplace_hint(at, key, StyleSet())->second;
}

}  // namespace

// A missing key does not count as a null value: asking for null is true only where a null op is
// the greatest of the key.
bool StyleRangeMap::Elem::has_style_value(std::string_view key, const VornValue& value) const {
    const auto at = find_key(styles, key);
    return at != styles.end() && !at->second.empty() && at->second.greatest().value == value;
}

namespace {

// A key of the styles map, as the one-variant key it stands for.
struct StyleKeyForm {
    const InternalString& key;
};

void debug_fmt(DebugOut& out, const StyleKeyForm& form) {
    DebugTuple(out, "Key").field(form.key).finish();
}

}  // namespace

void debug_fmt(DebugOut& out, const StyleRangeMap::Elem& elem) {
    std::string styles;
    DebugOut nested(styles, out.alternate(), out.hex());
    DebugMap map(nested);
    for (const auto& [key, set] : elem.styles)
        map.item(StyleKeyForm{key}, set);
    map.finish();
    DebugStruct(out, "Elem").entry("styles", styles).field("len", elem.len).finish();
}

uint64_t StyleRangeMap::Trait::combine(std::span<const Cache> children) {
    uint64_t sum = 0;
    for (const uint64_t len : children)
        sum += len;
    return sum;
}

// Both parts keep the full styles and their lengths add up to the old one, so a cut alone changes
// no style.
StyleRangeMap::Elem StyleRangeMap::Trait::split(Elem& self, uint64_t offset) {
    Elem right{self.styles, self.len - offset};
    self.len = offset;
    return right;
}

StyleRangeMap::StyleRangeMap() {
    // Edits before the first style are not followed, so the map starts as one unstyled run of a
    // fixed length and not of the text's length.
    tree_.push_back(Elem{{}, kInitialLen});
}

std::optional<QueryResult> style_btree_find_by_entity(const StyleRangeMap& map, uint64_t pos) {
    auto result = map.tree_.find_by_measure(pos, [](uint64_t len) { return len; });
    // A cursor at the end of a run names no entity inside it, so it is reported as not found
    // although the cursor itself can be used.
    if (result) result->found = result->cursor.offset < map.elem(result->cursor.leaf).len;
    return result;
}

QueryResult StyleRangeMap::find_or_fatal(uint64_t pos) const {
    const std::optional<QueryResult> result = style_btree_find_by_entity(*this, pos);
    if (!result) fatal("a style range map holds no element");
    return *result;
}

// Returns the leaf that begins at pos, or none when pos is the end of the map. Cutting one run of
// 10 at 4 leaves 4 in the old leaf and returns a new one of 6; a pos already on an edge splits
// nothing.
std::optional<LeafIndex> StyleRangeMap::cut_at(uint64_t pos) {
    const BTreeCursor at = find_or_fatal(pos).cursor;
    if (at.offset == 0) return at.leaf;
    if (at.offset >= tree_.elem(at.leaf).len) return tree_.next_leaf(at.leaf);
    return tree_.split(at);
}

// Annotating [2, 5) in a single run of 10 gives runs of 2, 3 and 5, with the op added to the
// middle one. If output is given, it receives each run's styles after the change and its place
// counted on from output->position.
void StyleRangeMap::annotate(uint64_t start, uint64_t end, const StyleOpRef& op,
                             AnnotateOutput* output) {
    if (end < start) fatal("a style range ends before it starts");
    if (is_resting(op->key.as_str())) fatal("a resting style key is annotated before it wakes");
    has_style_ = true;
    const std::optional<LeafIndex> stop = cut_at(end);
    const std::optional<LeafIndex> first = cut_at(start);
    // An empty range cuts at one place and gets the same leaf twice, so nothing is styled.
    if (!first || first == stop) return;
    bool saw_empty = false;
    tree_.update_range(*first, stop, [&](Elem& elem) {
        set_of(elem.styles, op->key).insert(op);
        if (output) {
            output->runs.push_back({elem.styles, output->position, output->position + elem.len});
            output->position += elem.len;
        }
        saw_empty = saw_empty || elem.len == 0;
    });
    if (!saw_empty) return;
    std::vector<LeafIndex> empty;
    // Leaves without length are collected first and removed afterwards, because the walk needs the
    // current leaf in order to find the next.
    for (std::optional<LeafIndex> leaf = first; leaf != stop; leaf = tree_.next_leaf(*leaf))
        if (tree_.elem(*leaf).len == 0) empty.push_back(*leaf);
    for (const LeafIndex leaf : empty)
        tree_.remove(leaf);
}

// Makes room for n entities and returns the styles they take. Inside a run they take its styles;
// between two runs they take what both sides share; at either end of the map a styled neighbour
// with length does not pass its styles on. The reference can point into the tree, so it holds only
// until the map changes.
const Styles& StyleRangeMap::insert_range(uint64_t pos, uint64_t n) {
    static const Styles kNone;
    if (!has_style_) return kNone;
    const auto grow = [&](LeafIndex leaf) -> const Styles& {
        tree_.update(leaf, [&](Elem& elem) { elem.len += n; });
        return tree_.elem(leaf).styles;
    };
    if (pos == 0) {
        const std::optional<LeafIndex> first = tree_.first_leaf();
        if (!first) {
            tree_.push_back(Elem{{}, n});
            return kNone;
        }
        const Elem& head = tree_.elem(*first);
        // An unstyled or empty first run can simply grow. Otherwise a separate unstyled run goes
        // in front, so that the first style does not spread to text put before it.
        if (head.len == 0 || head.styles.empty()) return grow(*first);
        tree_.insert_before(*first, Elem{{}, n});
        return kNone;
    }
    const uint64_t total = total_len();
    if (pos > total) fatal("a style range insert lies past the map");
    if (pos == total) {
        tree_.push_back(Elem{{}, n});
        return kNone;
    }
    // Looks at the entity before pos to tell the inside of a run from its edge. With runs of 3 and
    // 4, pos 2 finds offset 1, and 1 + 1 < 3 means inside; pos 3 finds offset 2, the last of its
    // run, so the insert falls between the two.
    const BTreeCursor before = find_or_fatal(pos - 1).cursor;
    if (before.offset + 1 < tree_.elem(before.leaf).len) return grow(before.leaf);
    // There is a next leaf because pos is below the total length.
    const LeafIndex after = *tree_.next_leaf(before.leaf);
    const Styles& left = tree_.elem(before.leaf).styles;
    const Styles& right = tree_.elem(after).styles;
    // Equal styles grow the right neighbour (the trait's merge); never the left one.
    if (holds_all(left, right)) return grow(after);
    // An op on both sides spans the gap and covers the new entities; an op on one side only has
    // its edge here and does not. The set is built before the insert because left and right refer
    // into the tree.
    Styles common = common_styles(left, right);
    return tree_.elem(tree_.insert(BTreeCursor{after, 0}, Elem{std::move(common), n}).cursor.leaf)
        .styles;
}

// The caller must first have run remove_style_from_end over the deleted elements, which needs the
// old lengths. This step only shortens runs and takes no op out of those that remain.
void StyleRangeMap::remove_range(uint64_t start, uint64_t end) {
    if (!has_style_) return;
    const BTreeCursor from = find_or_fatal(start).cursor;
    const BTreeCursor to = find_or_fatal(end).cursor;
    if (from.leaf != to.leaf) {
        tree_.drain(from, to, [](Elem&&) {});
        return;
    }
    const uint64_t cut = end > start ? end - start : 0;
    // A run of 5 with 2 cut keeps 3. With 5 cut nothing would be left, so the leaf itself is
    // removed instead of staying with no length.
    if (tree_.elem(from.leaf).len <= cut) {
        tree_.remove(from.leaf);
        return;
    }
    tree_.update(from.leaf, [&](Elem& elem) { elem.len -= cut; });
}

// Called for the removed elements in document order, with walk.index following their places in the
// map as it was before shrinking. Text and Start anchors only move the index on; a style is taken
// off when its End goes.
void StyleRangeMap::remove_style_from_end(RemovalWalk& walk, const RichtextElem& removed) {
    const StyleAnchor* anchor = removed.as_anchor();
    if (anchor == nullptr || anchor->anchor_type == AnchorType::Start) {
        walk.index += removed.entity_len();
        return;
    }
    if (walk.map != nullptr && walk.map->is_resting(anchor->style->key.as_str())) {
        // Its non-null ops are in force nowhere with or without this one.
        if (anchor->style->value.is_null()) walk.woken.push_back(anchor->style->key);
        walk.index += 1;
        return;
    }
    walk.highest = std::max(walk.highest, walk.index);
    uint64_t total = 0;
    if (walk.map != nullptr) walk.map->walk_back_removing(walk.index, *anchor->style, total);
    // The walk counts whole elements, so it may reach below the index 0.
    const uint64_t reach = walk.index + 1 > total ? walk.index + 1 - total : 0;
    walk.lowest = std::min(walk.lowest, reach);
    walk.index += 1;
}

// First reads the runs and stops without a change if the key has a non-null value in force in one
// of them. Otherwise it erases the key from the runs that hold it, joins runs that have become
// equal, and marks the key as resting, even if no run held it.
void StyleRangeMap::rest_if_in_force_nowhere(const InternalString& key) {
    std::vector<LeafIndex> holding;
    for (std::optional<LeafIndex> leaf = tree_.first_leaf(); leaf; leaf = tree_.next_leaf(*leaf)) {
        const Styles& styles = tree_.elem(*leaf).styles;
        const auto at = find_key(styles, key);
        if (at == styles.end()) continue;
        if (!at->second.empty() && !at->second.greatest().value.is_null()) return;
        holding.push_back(*leaf);
    }
    std::vector<LeafIndex> joinable;
    for (const LeafIndex leaf : holding) {
        tree_.update(leaf, [&](Elem& elem) { elem.styles.erase(find_key(elem.styles, key)); });
        // Losing the key can make a run equal to either neighbour, so the run and the one after it
        // are both tried. Leaves are visited in order, so a repeat can only be the last one
        // listed. It must be skipped, as a leaf joined away cannot be looked up again.
        if (joinable.empty() || joinable.back() != leaf) joinable.push_back(leaf);
        if (const std::optional<LeafIndex> next = tree_.next_leaf(leaf)) joinable.push_back(*next);
    }
    // Runs the key alone kept apart become one: the anchors of words commented and the comment
    // taken back many times would leave a run per anchor for every later style to cut through.
    for (const LeafIndex leaf : joinable) {
        const std::optional<LeafIndex> prev = tree_.prev_leaf(leaf);
        if (!prev || tree_.elem(*prev).styles != tree_.elem(leaf).styles) continue;
        // The length moves to the run before, so positions behind it do not shift. Equal runs of
        // 2, 3 and 4 become 5 and then 9 in the first leaf.
        const uint64_t len = tree_.remove(leaf).len;
        tree_.update(*prev, [&](Elem& elem) { elem.len += len; });
    }
    resting_.insert(key);
}

// Only lifts the mark. The runs still lack the key's ops until RichtextState::wake_style annotates
// them again from the tree.
void StyleRangeMap::wake(std::string_view key) {
    const auto at = resting_.find(key);
    if (at != resting_.end()) resting_.erase(at);
}

// Goes back run by run from the one holding index and stops at the first that lacks the op. The
// length of that last run is added to total as well, so the range reported as changed can be wider
// than the op was.
void StyleRangeMap::walk_back_removing(uint64_t index, const StyleOp& op, uint64_t& total) {
    std::optional<LeafIndex> leaf = find_or_fatal(index).cursor.leaf;
    while (leaf) {
        const Elem& elem = tree_.elem(*leaf);
        total += elem.len;
        const auto at = find_key(elem.styles, op.key);
        if (at == elem.styles.end() || !at->second.contains(op.idlp())) return;
        tree_.update(*leaf, [&](Elem& target) {
            const auto key = find_key(target.styles, op.key);
            key->second.remove(op.idlp());
            // An emptied set is erased with its key, so that the run compares equal to one that
            // did not have the key, and searches for the key do not find it.
            if (key->second.empty()) target.styles.erase(key);
        });
        leaf = tree_.prev_leaf(*leaf);
    }
}

// Returns the runs crossing [start, end), clipped to it and unstyled ones included. The pieces
// point to styles inside the tree, so they hold only until the map changes.
std::vector<StyleRangeMap::Piece> StyleRangeMap::iter_range(uint64_t start, uint64_t end) const {
    std::vector<Piece> out;
    if (start >= end) return out;
    const BTreeCursor at = find_or_fatal(start).cursor;
    // The start of the run that holds the position: start 5 found at offset 2 means the run begins
    // at 3.
    uint64_t elem_start = start - at.offset;
    for (auto it = tree_.iter_at(at.leaf); it != tree_.end() && elem_start < end; ++it) {
        const uint64_t elem_end = elem_start + it->len;
        const uint64_t from = std::max(start, elem_start);
        const uint64_t to = std::min(end, elem_end);
        if (from < to) out.push_back({&it->styles, from, to});
        elem_start = elem_end;
    }
    return out;
}

bool StyleRangeMap::has_key_in_range(uint64_t start, uint64_t end, std::string_view key) const {
    if (!has_style_ || start >= end) return false;
    const BTreeCursor at = find_or_fatal(start).cursor;
    uint64_t elem_start = start - at.offset;
    for (auto it = tree_.iter_at(at.leaf); it != tree_.end() && elem_start < end; ++it) {
        // The key counts as present even where its greatest op is null.
        if (find_key(it->styles, key) != it->styles.end()) return true;
        elem_start += it->len;
    }
    return false;
}

// True when the runs with length that the range touches have this value in force for the key. An
// empty range, or a map without any style yet, gives false.
bool StyleRangeMap::range_has_value(uint64_t start, uint64_t end, std::string_view key,
                                    const VornValue& value) const {
    if (!has_style_ || start >= end) return false;
    const BTreeCursor at = find_or_fatal(start).cursor;
    auto it = tree_.iter_at(at.leaf);
    // Here elem_start is already the start of the following run: start 5 at offset 2 in a run of 4
    // gives 7.
    uint64_t elem_start = start - at.offset + it->len;
    // A cursor at the end of the run touches none of its entities, so that run is not asked.
    if (at.offset < it->len && !it->has_style_value(key, value)) return false;
    for (++it; it != tree_.end() && elem_start < end; ++it) {
        if (it->len > 0 && !it->has_style_value(key, value)) return false;
        elem_start += it->len;
    }
    return true;
}

std::optional<StyleRangeMap::Piece> StyleRangeMap::StyledIter::next() {
    while (at_ != end_) {
        const Elem& elem = *at_;
        ++at_;
        // The position moves on over unstyled runs too, though they are not returned, so the
        // pieces that follow carry their true place in the map.
        const uint64_t start = std::exchange(position_, position_ + elem.len);
        if (!elem.styles.empty()) return Piece{&elem.styles, start, position_};
    }
    return std::nullopt;
}

}  // namespace vorn::richtext
