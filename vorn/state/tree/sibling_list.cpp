/*
 * Keeps one parent's children sorted by NodePosition in one of three forms held in form_: a
 * CreateRun, a sorted array or a B-tree. Changes move the list one way, run to array to B-tree,
 * and nothing here turns it back. Readers test which form is held and give the same answers from
 * each, though the B-tree builds its child-to-leaf map at the first lookup by id. Searches rest on
 * positions being strictly ascending, so insert and from_sorted end in a fatal error on equal
 * positions.
 */
#include "vorn/state/tree/sibling_list.h"

#include <algorithm>

#include "vorn/common/fatal.h"

namespace vorn {

// A family built whole that is no run keeps one of these a child until its first change; a
// run keeps a key alone.
static_assert(sizeof(TreeChildElem) == 40);
// A run stores 8 bytes a child where an array stores 40: for 1000 children, 8,000 bytes against
// 40,000.
static_assert(sizeof(FractionalIndex) == 8);

namespace detail {

// The children come in sibling order, so the last child's `last` is the greatest position of the
// whole node. With no children the count stays 0, and `last` must not be read.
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
    // A reference, so the position must outlive the query.
    const NodePosition& target;
    ChildPick find_child(std::span<const SiblingCache> children) const {
        // A subtree whose greatest position sorts before the target cannot hold it, so it is
        // passed over on its cache alone.
        for (size_t i = 0; i < children.size(); ++i)
            if (!(children[i].last < target)) return {i, true};
        // The target sorts after everything: settle on the last subtree, whose last child is then
        // the nearest. There must be at least one child, which is why insert and contains_position
        // test for an empty tree before they query.
        return {children.size() - 1, false};
    }
    LeafPick find_in_leaf(const TreeChildElem& elem) const {
        // An equal position also gives 1, so the offset alone does not reveal a duplicate; callers
        // compare the positions themselves.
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
    // The search goes by position alone. The id is then checked too, since another child may stand
    // at that position.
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

// Compares each child with what the first one predicts: if the first has counter 5 and lamport 9,
// the third must have counter 7 and lamport 11, all from the same peer. The order of the keys is
// not checked here; from_sorted does that before it calls this.
std::optional<CreateRun> CreateRun::of(std::span<const TreeChildElem> children) {
    if (children.empty()) return std::nullopt;
    const TreeChildElem& first = children.front();
    CreateRun run{first.id.peer, first.id.counter, first.pos.idlp.lamport, nullptr};
    for (size_t i = 0; i < children.size(); ++i) {
        const TreeChildElem& child = children[i];
        // Signed 64-bit, so that the sums below are made in 64 bits and cannot wrap at the end of
        // a narrower counter or lamport.
        const auto step = static_cast<int64_t>(i);
        if (child.id.peer != run.peer || child.pos.idlp.peer != run.peer ||
            child.id.counter != run.first_counter + step ||
            child.pos.idlp.lamport != run.first_lamport + step) {
            return std::nullopt;
        }
    }
    // Keys are gathered only once every child has passed, so a family that is no run costs no
    // allocation.
    std::vector<FractionalIndex> keys;
    keys.reserve(children.size());
    for (const TreeChildElem& child : children)
        keys.push_back(child.pos.position);
    run.keys = std::make_shared<const std::vector<FractionalIndex>>(std::move(keys));
    return run;
}

std::optional<size_t> CreateRun::index_of(TreeID id) const {
    if (id.peer != peer) return std::nullopt;
    // Widened before subtracting, so an id from before the run gives a negative number instead of
    // wrapping. With first_counter 10 and three keys, counter 12 gives 2, while 9 gives -1 and 13
    // gives 3, both outside the run.
    const int64_t index = int64_t{id.counter} - first_counter;
    if (index < 0 || index >= static_cast<int64_t>(size())) return std::nullopt;
    return static_cast<size_t>(index);
}

TreeChildElem CreateRun::at(size_t index) const {
    return TreeChildElem{NodePosition{(*keys)[index], op_at(index).idlp()}, id_at(index)};
}

// Must order exactly as NodePosition does, key first and then the IdLp, or a run would sort
// differently from the array it unpacks to. It works on the stored key directly, without building
// a child.
std::strong_ordering CreateRun::compare(size_t index, const NodePosition& pos) const {
    if (const auto by_key = (*keys)[index] <=> pos.position; by_key != 0) return by_key;
    return IdLp{first_lamport + static_cast<Lamport>(index), peer} <=> pos.idlp;
}

// Bisects on compare, so the children must ascend; equal keys are fine because lamports rise along
// the run. With five equal keys, lamports 4 to 8, one peer and a target of lamport 6 from that
// peer, the range 0..5 narrows to 0..2, then 2..2, and the result is 2. When every child sorts
// before `pos` the result is size().
size_t CreateRun::lower_bound(const NodePosition& pos) const {
    size_t low = 0;
    size_t high = size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (compare(mid, pos) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

SiblingList::Iter::Iter(const CreateRun& run, size_t at) : run_(&run), at_(at) {
    // At the end of the run there is no child to make, so current_ stays empty and must not be
    // read.
    if (at_ < run_->size()) current_ = run_->at(at_);
}

const TreeChildElem& SiblingList::Iter::operator*() const {
    // The pointer that is set tells the form; with neither set, the walk is over the B-tree.
    if (array_) return *array_;
    if (run_) return *current_;
    return *tree_;
}

SiblingList::Iter& SiblingList::Iter::operator++() {
    if (array_) {
        ++array_;
    } else if (run_) {
        ++at_;
        // Each step overwrites or clears current_, which ends the life of a reference taken from
        // the previous child. Equality looks at at_ and not at current_, so the walk still meets
        // end().
        if (at_ < run_->size())
            current_ = run_->at(at_);
        else
            current_.reset();
    } else {
        ++tree_;
    }
    return *this;
}

// Does nothing for the other forms. The array may come out longer than kMaxArrayLen, so callers
// still have to check its length.
void SiblingList::unpack_run() {
    const auto* run = std::get_if<CreateRun>(&form_);
    if (!run) return;
    // Filled completely before form_ is assigned, because that assignment destroys the run being
    // read.
    std::vector<TreeChildElem> array;
    array.reserve(run->size());
    for (size_t i = 0; i < run->size(); ++i)
        array.push_back(run->at(i));
    form_ = std::move(array);
}

SiblingList::BTreeForm& SiblingList::to_btree() {
    if (auto* btree = std::get_if<BTreeForm>(&form_)) return *btree;
    unpack_run();
    // After unpack_run only an array can be left here. It is moved out first because emplace
    // destroys what form_ holds.
    std::vector<TreeChildElem> array = std::move(std::get<std::vector<TreeChildElem>>(form_));
    return form_.emplace<BTreeForm>(BTreeForm{Tree::from_elems(std::move(array)), std::nullopt});
}

// The map is mutable, so even the const index_of writes to the list on its first call in this
// form. Two threads therefore cannot look up children at once without the lock.
HashMap<TreeID, LeafIndex>& SiblingList::leaves_of(const BTreeForm& btree) {
    if (btree.leaves) return *btree.leaves;
    auto& leaves = btree.leaves.emplace();
    leaves.reserve(btree.tree.size());
    for (auto it = btree.tree.begin(); it != btree.tree.end(); ++it)
        leaves.emplace(it->id, it.leaf());
    return leaves;
}

void SiblingList::insert(NodePosition pos, TreeID id) {
    unpack_run();
    if (auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        // A list of 15 grows to 16 in place; at 16 or more, including a long array kept as built,
        // it falls through to the B-tree.
        if (array->size() < kMaxArrayLen) {
            const auto at = lower_bound_pos(*array, pos);
            // The search stops at the first child not before `pos`, so an equal one could only be
            // here.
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
        // The tree is not empty on this branch, so the query has a result to dereference.
        const QueryResult place = *btree.tree.query(SortedPlace{pos});
        // Tested before `pos` is moved from and before the offset is used, as an equal position
        // would simply be placed after its twin.
        if (btree.tree.elem(place.cursor.leaf).pos == pos) {
            fatal("two children of one tree parent have equal positions");
        }
        leaf = place.cursor.offset == 0
                   ? btree.tree.insert_before(place.cursor.leaf, TreeChildElem{std::move(pos), id})
                   : btree.tree.insert_after(place.cursor.leaf, TreeChildElem{std::move(pos), id});
    }
    // A map that exists must learn of the new child, or lookups would miss it. One not yet made
    // will be filled from the whole tree.
    if (btree.leaves) (*btree.leaves)[id] = leaf;
}

SiblingList SiblingList::from_sorted(std::vector<TreeChildElem> children) {
    // Starting at 1 compares each neighbouring pair once and lets empty and single-child lists
    // through.
    for (size_t i = 1; i < children.size(); ++i) {
        if (!(children[i - 1].pos < children[i].pos)) fatal("assertion failed: last.0 < pos");
    }
    SiblingList list;
    if (std::optional<CreateRun> run = CreateRun::of(children)) return from_run(std::move(*run));
    // The array is the list for as long as nothing changes it: room to spare would stay too.
    children.shrink_to_fit();
    list.form_ = std::move(children);
    return list;
}

SiblingList SiblingList::from_run(CreateRun run) {
    // The order of the run's children is not checked here, yet lower_bound depends on it.
    SiblingList list;
    list.form_ = std::move(run);
    return list;
}

void SiblingList::remove(TreeID id, const NodePosition& pos) {
    if (std::holds_alternative<CreateRun>(form_)) {
        // Looked up before unpacking, so a miss leaves the run in its compact form.
        if (!index_of(id, pos)) return;
        unpack_run();
    }
    if (auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = find_in_array(*array, id, pos);
        if (at == array->end()) return;
        // Only a short array is edited in place. One of 17 kept as built becomes a B-tree here and
        // stays one, though 16 children remain.
        if (array->size() <= kMaxArrayLen) {
            array->erase(at);
            return;
        }
    }
    BTreeForm& btree = to_btree();
    auto& leaves = leaves_of(btree);
    const auto found = leaves.find(id);
    // An id found at another position counts as absent, as in the other two forms.
    if (found == leaves.end() || !(btree.tree.elem(found->second).pos == pos)) return;
    // The tree goes first, since the leaf is read from the map entry that the next line erases.
    btree.tree.remove(found->second);
    leaves.erase(found);
}

std::optional<size_t> SiblingList::index_of(TreeID id, const NodePosition& pos) const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = find_in_array(*array, id, pos);
        if (at == array->end()) return std::nullopt;
        return static_cast<size_t>(at - array->begin());
    }
    if (const auto* run = std::get_if<CreateRun>(&form_)) {
        const std::optional<size_t> index = run->index_of(id);
        if (!index || run->compare(*index, pos) != 0) return std::nullopt;
        return index;
    }
    const BTreeForm& btree = std::get<BTreeForm>(form_);
    const auto& leaves = leaves_of(btree);
    const auto found = leaves.find(id);
    if (found == leaves.end() || !(btree.tree.elem(found->second).pos == pos)) return std::nullopt;
    // The number of children before the leaf is its 0-based index, summed from the cached counts.
    return static_cast<size_t>(btree.tree.sum_before(found->second, count_of));
}

bool SiblingList::contains_position(const NodePosition& pos) const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        const auto at = lower_bound_pos(*array, pos);
        return at != array->end() && at->pos == pos;
    }
    if (const auto* run = std::get_if<CreateRun>(&form_)) {
        const size_t at = run->lower_bound(pos);
        return at < run->size() && run->compare(at, pos) == 0;
    }
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    if (tree.empty()) return false;
    // When every child sorts before `pos` the query lands on the last one, whose position differs,
    // so the answer is false.
    return tree.elem(tree.query(SortedPlace{pos})->cursor.leaf).pos == pos;
}

std::optional<TreeChildElem> SiblingList::get(size_t index) const {
    // This check covers all three forms; the reads below do no checking of their own.
    if (index >= size()) return std::nullopt;
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return (*array)[index];
    }
    if (const auto* run = std::get_if<CreateRun>(&form_)) return run->at(index);
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    return tree.elem(tree.find_by_measure(index, count_of)->cursor.leaf);
}

std::optional<TreeChildElem> SiblingList::last() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        if (array->empty()) return std::nullopt;
        return array->back();
    }
    if (const auto* run = std::get_if<CreateRun>(&form_)) return run->at(run->size() - 1);
    const Tree& tree = std::get<BTreeForm>(form_).tree;
    const std::optional<LeafIndex> leaf = tree.last_leaf();
    // Removals can empty a B-tree without changing its form.
    if (!leaf) return std::nullopt;
    return tree.elem(*leaf);
}

size_t SiblingList::size() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) return array->size();
    if (const auto* run = std::get_if<CreateRun>(&form_)) return run->size();
    return std::get<BTreeForm>(form_).tree.size();
}

SiblingList::Iter SiblingList::begin() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        // An empty array may give a null pointer, but end() then gives the same one, so the two
        // compare equal and nothing is read.
        return Iter(array->data());
    }
    // The iterator points at the run inside form_, so unpacking the run leaves it dangling.
    if (const auto* run = std::get_if<CreateRun>(&form_)) return Iter(*run, 0);
    return Iter(std::get<BTreeForm>(form_).tree.begin());
}

SiblingList::Iter SiblingList::end() const {
    if (const auto* array = std::get_if<std::vector<TreeChildElem>>(&form_)) {
        return Iter(array->data() + array->size());
    }
    if (const auto* run = std::get_if<CreateRun>(&form_)) return Iter(*run, run->size());
    return Iter(std::get<BTreeForm>(form_).tree.end());
}

}  // namespace vorn
