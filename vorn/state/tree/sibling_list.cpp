#include "vorn/state/tree/sibling_list.h"

#include <algorithm>

#include "vorn/common/fatal.h"

namespace vorn {

// A family built whole keeps one of these a child for as long as nothing changes it.
static_assert(sizeof(TreeChildElem) == 40);

namespace detail {

SiblingCache SiblingTrait::combine(std::span<const SiblingCache> children) {
    SiblingCache out;
    for (const SiblingCache& child : children)
        out.count += child.count;
    if (!children.empty()) out.last = children.back().last;
    return out;
}

}  // namespace detail

namespace {

using detail::SiblingCache;

// Descends to the child nearest `target`: at each node the first subtree whose last child
// does not sort before it; in the leaf, before (0) or after (1) the child reached.
struct SortedPlace {
    const NodePosition& target;
    ChildPick find_child(std::span<const SiblingCache> children) const {
        for (size_t i = 0; i < children.size(); ++i)
            if (!(children[i].last < target)) return {i, true};
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const TreeChildElem& elem) const {
        return {target < elem.pos ? 0u : 1u, true};
    }
};

// The first child of the array that does not sort before `pos`.
std::vector<TreeChildElem>::const_iterator lower_bound_pos(const std::vector<TreeChildElem>& array,
                                                           const NodePosition& pos) {
    return std::lower_bound(
        array.begin(), array.end(), pos,
        [](const TreeChildElem& elem, const NodePosition& p) { return elem.pos < p; });
}

// The place of child `id` at `pos` in the array, or its end.
std::vector<TreeChildElem>::const_iterator find_in_array(const std::vector<TreeChildElem>& array,
                                                         TreeID id, const NodePosition& pos) {
    const auto at = lower_bound_pos(array, pos);
    return at != array.end() && at->id == id && at->pos == pos ? at : array.end();
}

uint64_t count_of(const SiblingCache& cache) {
    return cache.count;
}

}  // namespace

void debug_fmt(DebugOut& out, const NodePosition& pos) {
    DebugStruct(out, "NodePosition")
        .field("position", pos.position)
        .field("idlp", pos.idlp)
        .finish();
}

void debug_fmt(DebugOut& out, const TreeChildElem& elem) {
    DebugStruct(out, "Elem").field("pos", elem.pos).field("id", elem.id).finish();
}

SiblingList::BTreeForm& SiblingList::to_btree() {
    if (auto* btree = std::get_if<BTreeForm>(&form_)) return *btree;
    std::vector<TreeChildElem> array = std::move(std::get<std::vector<TreeChildElem>>(form_));
    return form_.emplace<BTreeForm>(BTreeForm{Tree::from_elems(std::move(array)), std::nullopt});
}

HashMap<TreeID, LeafIndex>& SiblingList::leaves_of(const BTreeForm& btree) {
    if (btree.leaves) return *btree.leaves;
    auto& leaves = btree.leaves.emplace();
    leaves.reserve(btree.tree.size());
    for (auto it = btree.tree.begin(); it != btree.tree.end(); ++it)
        leaves.emplace(it->id, it.leaf());
    return leaves;
}

void SiblingList::insert(NodePosition pos, TreeID id) {
    if (auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        if (array->size() < kMaxArrayLen) {
            const auto at = lower_bound_pos(*array, pos);
            if (at != array->end() && at->pos == pos) {
                fatal("two children of one tree parent have equal positions");
            }
            array->insert(at, TreeChildElem{std::move(pos), id});
            return;
        }
    }
    BTreeForm& btree = to_btree();
    LeafIndex leaf;
    const SiblingCache& all = btree.tree.root_cache();
    // Children written in order each land after the last: no search down the tree.
    if (btree.tree.empty() || (all.count > 0 && all.last < pos)) {
        leaf = btree.tree.push_back(TreeChildElem{std::move(pos), id});
    } else {
        const QueryResult place = *btree.tree.query(SortedPlace{pos});
        if (btree.tree.elem(place.cursor.leaf).pos == pos) {
            fatal("two children of one tree parent have equal positions");
        }
        leaf = place.cursor.offset == 0
                   ? btree.tree.insert_before(place.cursor.leaf, TreeChildElem{std::move(pos), id})
                   : btree.tree.insert_after(place.cursor.leaf, TreeChildElem{std::move(pos), id});
    }
    if (btree.leaves) (*btree.leaves)[id] = leaf;
}

SiblingList SiblingList::from_sorted(std::vector<TreeChildElem> children) {
    for (size_t i = 1; i < children.size(); ++i) {
        if (!(children[i - 1].pos < children[i].pos)) fatal("assertion failed: last.0 < pos");
    }
    // The array is the list for as long as nothing changes it: room to spare would stay too.
    children.shrink_to_fit();
    SiblingList list;
    list.form_ = std::move(children);
    return list;
}

void SiblingList::remove(TreeID id, const NodePosition& pos) {
    if (auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = find_in_array(*array, id, pos);
        if (at == array->end()) return;
        if (array->size() <= kMaxArrayLen) {
            array->erase(at);
            return;
        }
    }
    BTreeForm& btree = to_btree();
    auto& leaves = leaves_of(btree);
    const auto found = leaves.find(id);
    if (found == leaves.end() || !(btree.tree.elem(found->second).pos == pos)) return;
    btree.tree.remove(found->second);
    leaves.erase(found);
}

std::optional<size_t> SiblingList::index_of(TreeID id, const NodePosition& pos) const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = find_in_array(*array, id, pos);
        if (at == array->end()) return std::nullopt;
        return static_cast<size_t>(at - array->begin());
    }
    const BTreeForm& btree = std::get<BTreeForm>(form_);
    const auto& leaves = leaves_of(btree);
    const auto found = leaves.find(id);
    if (found == leaves.end() || !(btree.tree.elem(found->second).pos == pos)) return std::nullopt;
    return static_cast<size_t>(btree.tree.sum_before(found->second, count_of));
}

bool SiblingList::contains_position(const NodePosition& pos) const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = lower_bound_pos(*array, pos);
        return at != array->end() && at->pos == pos;
    }
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    if (tree.empty()) return false;
    return tree.elem(tree.query(SortedPlace{pos})->cursor.leaf).pos == pos;
}

const TreeChildElem* SiblingList::get(size_t index) const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return index < array->size() ? &(*array)[index] : nullptr;
    }
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    if (index >= tree.size()) return nullptr;
    return &tree.elem(tree.find_by_measure(index, count_of)->cursor.leaf);
}

const TreeChildElem* SiblingList::last() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return array->empty() ? nullptr : &array->back();
    }
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    const std::optional<LeafIndex> leaf = tree.last_leaf();
    return leaf ? &tree.elem(*leaf) : nullptr;
}

size_t SiblingList::size() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) return array->size();
    return std::get<BTreeForm>(form_).tree.size();
}

SiblingList::Iter SiblingList::begin() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return Iter(array->data());
    }
    return Iter(std::get<BTreeForm>(form_).tree.begin());
}

SiblingList::Iter SiblingList::end() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return Iter(array->data() + array->size());
    }
    return Iter(std::get<BTreeForm>(form_).tree.end());
}

}  // namespace vorn
