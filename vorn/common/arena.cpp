/*
 * Gives each container id a slot in tables that hold its parent link and depth, and keeps the
 * values and text that operations insert. Registering a mergeable id also registers the parents
 * its name leads to; a parent still missing later is asked of the resolver. SharedArena takes the
 * locks, while Tables takes none and relies on its caller to hold one. A caller takes lengths() as
 * a mark and later passes it to a truncate call, which cuts tables, values and text back to it.
 */
#include "vorn/common/arena.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/common/id_slot_table.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// Not recorded: not known yet; recorded without a parent: a root. A plain root has no parent
// whatever is recorded, which its id tells. One index word: the kind codes that no index
// carries stand for the states without a parent, since a document of small paragraphs holds
// hundreds of thousands of links.
class ParentLink {
public:
    bool recorded() const { return raw_ != kNotRecorded; }
    // Empty both for a root and for a link not recorded; a caller that must tell them apart asks
    // recorded() first.
    std::optional<ContainerIdx> parent() const {
        if (raw_ == kNotRecorded || raw_ == kRoot) return std::nullopt;
        return ContainerIdx::from_u32(raw_);
    }
    void record(std::optional<ContainerIdx> parent) {
        raw_ = parent ? parent->to_u32() : kRoot;
    }
    void forget() { raw_ = kNotRecorded; }

private:
    static constexpr uint32_t kNotRecorded = uint32_t{6} << ContainerIdx::kSlotBits;
    static constexpr uint32_t kRoot = uint32_t{7} << ContainerIdx::kSlotBits;

    uint32_t raw_ = kNotRecorded;
};
static_assert(sizeof(ParentLink) == sizeof(ContainerIdx));

}  // namespace

// Slot s is entry s of ids, depth and parents alike, so the three must be equally long whenever
// the lock is released. Methods that add or write need the write lock; find and recorded_parent
// need at least the shared one.
struct SharedArena::Tables {
    std::vector<ContainerID> ids;
    IdSlotTable index;
    // 0: not computed yet; 1: a root.
    std::vector<uint16_t> depth;
    // By slot.
    std::vector<ParentLink> parents;
    // Every slot whose parent link was written to a later slot, in the order written, so that
    // going back to a mark looks at what was written since, not at every container. A link to
    // an earlier slot outlives every mark its child outlives: the usual link, parent made
    // first, costs nothing here.
    std::vector<ContainerIdx> parent_writes;
    // Root ids, mergeable ones included, in registration order, so a saved count is enough to cut
    // the list back to a mark.
    std::vector<ContainerIdx> roots;
    std::shared_ptr<const ParentResolver> parent_resolver;

    size_t slot_of(ContainerIdx idx) const {
        if (idx.slot() >= ids.size()) fatal("a container index lies beyond the arena's tables");
        return idx.slot();
    }

    // The index yields only a slot; the type part of the result comes from the id asked for.
    std::optional<ContainerIdx> find(const ContainerID& id) const {
        const std::optional<uint32_t> slot = index.find(id, ids);
        if (!slot) return std::nullopt;
        return ContainerIdx::from_type_and_slot(id.container_type(), *slot);
    }

    // Leaves depth one entry short: register_id must push the new slot's depth right after, or the
    // tables fall out of step.
    ContainerIdx add_slot(const ContainerID& id) {
        const auto slot = static_cast<uint32_t>(ids.size());
        const auto idx = ContainerIdx::from_type_and_slot(id.container_type(), slot);
        ids.push_back(id);
        parents.emplace_back();
        index.insert(id, slot, ids);
        return idx;
    }

    std::optional<std::optional<ContainerIdx>> recorded_parent(ContainerIdx idx) const {
        const size_t slot = slot_of(idx);
        if (is_plain_root(ids[slot])) return std::optional<ContainerIdx>();
        const ParentLink& link = parents[slot];
        if (link.recorded()) return link.parent();
        return std::nullopt;
    }

    // With child slot 3 and parent slot 8, going back to 5 containers keeps the child and drops
    // the parent, so the write is logged for truncation to find. With parent slot 2, whatever
    // drops the parent drops the child too. The child's slot is not checked here.
    void write_parent(ContainerIdx child, std::optional<ContainerIdx> parent) {
        parents[child.slot()].record(parent);
        if (parent && parent->slot() > child.slot()) parent_writes.push_back(child);
    }

    // Depth 0 means unknown, so it is passed down as 0 and does not become 1. A parent at 65535
    // also gives 0, which then reads as unknown.
    static uint16_t below(uint16_t parent_depth) {
        return parent_depth == 0 ? 0 : static_cast<uint16_t>(parent_depth + 1);
    }

    // A plain root; a root id whose name does not parse as a mergeable name counts as one.
    static bool is_plain_root(const ContainerID& id) { return id.is_root() && !id.is_mergeable(); }

    // Walks up from the id until it meets a known container, a normal id or a plain root, then
    // links the chain on the way back. For a new mergeable C inside a new mergeable B inside a new
    // normal N, with 10 slots taken, C gets slot 10, B 11 and N 12; then B is linked to N and C to
    // B. All three depths stay 0, since nothing tells N's parent yet.
    ContainerIdx register_id(const ContainerID& id) {
        if (std::optional<ContainerIdx> known = find(id)) return *known;
        // A chain of new mergeable children, each taking the slot before its parent's; walked
        // without recursion since the nesting comes from names in untrusted bytes.
        std::vector<ContainerIdx> pending;
        ContainerID current = id;
        ContainerIdx top = ContainerIdx::from_u32(0);
        while (true) {
            if (std::optional<ContainerIdx> known = find(current)) {
                top = *known;
                break;
            }
            top = add_slot(current);
            if (current.is_normal()) {
                depth.push_back(0);
                break;
            }
            // Past the check for normal ids only root ids remain, so plain roots and mergeable
            // children both land in the list.
            roots.push_back(top);
            auto parent = current.parent_of_mergeable();
            if (!parent) {
                write_parent(top, std::nullopt);
                depth.push_back(1);
                break;
            }
            // A placeholder that keeps depth level with ids; the loop below replaces it once the
            // parent has a slot.
            depth.push_back(0);
            pending.push_back(top);
            current = std::move(parent->parent);
        }
        // Runs from the outermost child inwards, because each depth is computed from the parent's,
        // which must be final by then. Under a root of depth 1 the chain gets 2, 3 and so on. At
        // the end `top` is the container first asked for.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            write_parent(*it, top);
            depth[it->slot()] = below(depth[top.slot()]);
            top = *it;
        }
        return top;
    }

    // Both slots are checked before anything is written. If the parent's depth is still unknown,
    // the child's becomes 0 too and get_depth works it out later.
    void set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) {
        const size_t slot = slot_of(child);
        const uint16_t d = parent ? below(depth[slot_of(*parent)]) : 1;
        write_parent(child, parent);
        depth[slot] = d;
    }

    // Parent continues the climb at the index paired with it; Unknown and Root end it, and their
    // index is just the one asked about.
    enum class ParentState { Unknown, Root, Parent };

    // The parent that get_depth climbs to; asks the resolver when none is recorded.
    std::pair<ParentState, ContainerIdx> parent_for_depth(ContainerIdx idx) {
        if (const ParentLink& link = parents[idx.slot()]; link.recorded()) {
            if (!link.parent()) return {ParentState::Root, idx};
            return {ParentState::Parent, *link.parent()};
        }
        const ContainerID& id = ids[idx.slot()];
        if (is_plain_root(id)) return {ParentState::Root, idx};
        if (!parent_resolver) return {ParentState::Unknown, idx};
        const auto parent = (*parent_resolver)(id);
        if (!parent) return {ParentState::Unknown, idx};
        const bool known = find(*parent).has_value();
        // Registering may regrow ids, which would leave the reference `id` dangling, so `id` is
        // not read after this point. Whether the parent was known has to be asked before this
        // call, as afterwards it always is.
        const ContainerIdx p = register_id(*parent);
        if (known && is_plain_root(*parent)) {
            if (ParentLink& link = parents[p.slot()]; !link.recorded()) link.record(std::nullopt);
            if (depth[p.slot()] == 0) depth[p.slot()] = 1;
        }
        // The resolver's answer serves this climb and is not recorded as the link of idx; once
        // get_depth has stored a depth, the question does not come up again for it.
        return {ParentState::Parent, p};
    }

    uint16_t get_depth(ContainerIdx idx) {
        // Climbs to a known depth, then fills in the way back down. Parent links come from
        // operations, so they may form a cycle: a climb longer than the table gives up.
        std::vector<size_t> pending;
        uint16_t d = 0;
        ContainerIdx current = idx;
        while (true) {
            const size_t slot = slot_of(current);
            if (depth[slot] != 0) {
                d = depth[slot];
                break;
            }
            const auto [state, parent] = parent_for_depth(current);
            // Nothing is stored on this way out, so a later call climbs again and can succeed once
            // the missing parent is known.
            if (state == ParentState::Unknown) return 0;
            if (state == ParentState::Root) {
                depth[slot] = 1;
                d = 1;
                break;
            }
            pending.push_back(slot);
            // A climb without repeats visits each slot at most once. With two containers that are
            // each other's parent, the third push makes 3 > 2 and ends the loop.
            if (pending.size() > ids.size()) return 0;
            current = parent;
        }
        // If A lies in B and B in root R, pending holds A, B and d starts at 1; B gets 2, then A
        // gets 3, which is returned.
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            d = below(d);
            if (d == 0) return 0;
            depth[*it] = d;
        }
        return d;
    }
};

void check_values_fit(uint64_t current, uint64_t added) {
    // `added` is tested alone first so that a huge count cannot wrap the sum round to a small one.
    // A full list still accepts 0 more values.
    if (added > SliceRange::kUnknownStart || current + added > SliceRange::kUnknownStart) {
        fatal("a document holds at most 2147483647 list values");
    }
}

ContainerIdx SharedArena::TablesGuard::register_container(const ContainerID& id) {
    return tables_.register_id(id);
}

void SharedArena::TablesGuard::reserve(size_t count) {
    tables_.ids.reserve(tables_.ids.size() + count);
    tables_.depth.reserve(tables_.depth.size() + count);
    tables_.index.reserve(tables_.index.size() + count, tables_.ids);
    tables_.parents.reserve(tables_.parents.size() + count);
}

void SharedArena::TablesGuard::set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) {
    tables_.set_parent(child, parent);
}

uint16_t SharedArena::TablesGuard::get_depth(ContainerIdx idx) {
    return tables_.get_depth(idx);
}

const ContainerID& SharedArena::TablesGuard::id_of(ContainerIdx idx) const {
    return tables_.ids[tables_.slot_of(idx)];
}

std::optional<std::optional<ContainerIdx>> SharedArena::TablesGuard::recorded_parent(
    ContainerIdx idx) const {
    return tables_.recorded_parent(idx);
}

SharedArena::SharedArena()
    : tables_(std::make_unique<Tables>()), text_(std::make_shared<StrArena>()) {}

// Defined here because unique_ptr needs the complete Tables to destroy it, and the header only
// declares that type.
SharedArena::~SharedArena() = default;

ContainerIdx SharedArena::register_container(const ContainerID& id) {
    {
        // Known ids need only the shared lock. It is released before the write lock is taken,
        // since holding both would deadlock; another thread may add the id in between, so
        // register_id looks it up again.
        std::shared_lock lock(tables_mutex_);
        if (std::optional<ContainerIdx> known = tables_->find(id)) return *known;
    }
    return lock_tables().register_container(id);
}

std::optional<ContainerIdx> SharedArena::id_to_idx(const ContainerID& id) const {
    std::shared_lock lock(tables_mutex_);
    return tables_->find(id);
}

std::optional<ContainerID> SharedArena::idx_to_id(ContainerIdx idx) const {
    std::shared_lock lock(tables_mutex_);
    if (idx.slot() >= tables_->ids.size()) return std::nullopt;
    return tables_->ids[idx.slot()];
}

void SharedArena::set_parent(ContainerIdx child, std::optional<ContainerIdx> parent) {
    lock_tables().set_parent(child, parent);
}

// Copies the id and the resolver handle under the shared lock, as both must outlive it. The answer
// is then registered and linked under a single write lock, which also sets the child's depth.
std::optional<ContainerIdx> SharedArena::get_parent(ContainerIdx idx) {
    std::shared_ptr<const ParentResolver> resolver;
    std::optional<ContainerID> id;
    {
        std::shared_lock lock(tables_mutex_);
        id = tables_->ids[tables_->slot_of(idx)];
        if (Tables::is_plain_root(*id)) return std::nullopt;
        if (const ParentLink& link = tables_->parents[idx.slot()]; link.recorded())
            return link.parent();
        resolver = tables_->parent_resolver;
    }
    // The resolver runs without the lock; a parent registered meanwhile keeps its index.
    const auto parent = resolver ? (*resolver)(*id) : std::nullopt;
    if (!parent) fatal("InternalError: Parent is not registered");
    auto guard = lock_tables();
    const ContainerIdx p = guard.register_container(*parent);
    guard.set_parent(idx, p);
    return p;
}

uint16_t SharedArena::get_depth(ContainerIdx idx) {
    // Needs the write lock although it looks like a read: the climb stores depths and may register
    // parents.
    return lock_tables().get_depth(idx);
}

std::vector<ContainerIdx> SharedArena::root_containers() const {
    std::shared_lock lock(tables_mutex_);
    return tables_->roots;
}

void SharedArena::set_parent_resolver(ParentResolver resolver) {
    // Held by shared_ptr so that a get_parent call still running the old resolver keeps it alive
    // after a replacement.
    auto shared = std::make_shared<const ParentResolver>(std::move(resolver));
    std::unique_lock lock(tables_mutex_);
    tables_->parent_resolver = std::move(shared);
}

// With 5 values held, adding 3 returns {5, 8}, the end being exclusive; adding none returns an
// empty range. The size check comes first, so the casts to 32 bits lose nothing.
SliceRange SharedArena::alloc_values(std::vector<VornValue> values) {
    std::lock_guard lock(values_mutex_);
    check_values_fit(values_.size(), values.size());
    const auto start = static_cast<uint32_t>(values_.size());
    values_.insert(values_.end(), std::make_move_iterator(values.begin()),
                   std::make_move_iterator(values.end()));
    return {start, static_cast<uint32_t>(values_.size())};
}

std::optional<VornValue> SharedArena::get_value(size_t index) const {
    std::lock_guard lock(values_mutex_);
    if (index >= values_.size()) return std::nullopt;
    return values_[index];
}

std::vector<VornValue> SharedArena::get_values(size_t start, size_t end) const {
    std::lock_guard lock(values_mutex_);
    if (start > end || end > values_.size()) fatal("a value range lies beyond the value list");
    return {values_.begin() + static_cast<ptrdiff_t>(start),
            values_.begin() + static_cast<ptrdiff_t>(end)};
}

// The locks are taken one after another, so an addition by another thread in between may show in
// one part and not in another.
ArenaLengths SharedArena::lengths() const {
    ArenaLengths out;
    {
        std::shared_lock lock(tables_mutex_);
        out.container_count = tables_->ids.size();
        out.root_count = tables_->roots.size();
        out.parent_write_count = tables_->parent_writes.size();
    }
    {
        std::lock_guard lock(values_mutex_);
        out.value_count = values_.size();
    }
    out.text = text_->lengths();
    return out;
}

void SharedArena::truncate_to(const ArenaLengths& saved) {
    truncate_tables_and_values(saved);
    text_->truncate_to(saved.text);
}

void SharedArena::truncate_unread(const ArenaLengths& saved) {
    truncate_tables_and_values(saved);
    text_->truncate_unread(saved.text);
}

// Only a container count above the current one is fatal; a larger count of roots, values or parent
// writes leaves that part as it is.
void SharedArena::truncate_tables_and_values(const ArenaLengths& saved) {
    {
        std::unique_lock lock(tables_mutex_);
        Tables& t = *tables_;
        const size_t count = saved.container_count;
        if (count > t.ids.size()) fatal("the arena cannot grow back to more containers");
        // Index entries go while ids still holds the ids they stand for, so this must precede the
        // erase below.
        for (size_t slot = t.ids.size(); slot > count; --slot)
            t.index.erase(t.ids[slot - 1], static_cast<uint32_t>(slot - 1), t.ids);
        t.ids.erase(t.ids.begin() + static_cast<ptrdiff_t>(count), t.ids.end());
        t.depth.resize(count);
        t.parents.resize(count);
        if (saved.root_count < t.roots.size()) {
            t.roots.erase(t.roots.begin() + static_cast<ptrdiff_t>(saved.root_count),
                          t.roots.end());
        }
        // Only an entry written since the mark can name a container past it.
        for (size_t write = std::min(saved.parent_write_count, t.parent_writes.size());
             write < t.parent_writes.size(); ++write) {
            const uint32_t child = t.parent_writes[write].slot();
            // The child was dropped as well, and its link with the resize above.
            if (child >= count) continue;
            // Looks at the link as it is now: it may have been rewritten since to a parent that
            // stays. A forgotten link counts as not recorded, so the resolver is asked again.
            if (ParentLink& link = t.parents[child]; link.parent() && link.parent()->slot() >= count)
                link.forget();
        }
        if (saved.parent_write_count < t.parent_writes.size())
            t.parent_writes.erase(t.parent_writes.begin() +
                                      static_cast<ptrdiff_t>(saved.parent_write_count),
                                  t.parent_writes.end());
    }
    {
        std::lock_guard lock(values_mutex_);
        if (saved.value_count < values_.size()) {
            values_.erase(values_.begin() + static_cast<ptrdiff_t>(saved.value_count),
                          values_.end());
        }
    }
}

std::optional<std::optional<ContainerIdx>> SharedArena::recorded_parent(ContainerIdx idx) const {
    std::shared_lock lock(tables_mutex_);
    return tables_->recorded_parent(idx);
}

bool SharedArena::is_empty() const {
    if (!text_->is_empty()) return false;
    std::lock_guard lock(values_mutex_);
    return values_.empty();
}

Op SharedArena::convert_op_content(LocalOpContent content, Counter counter,
                                   ContainerIdx container) {
    using Local = LocalOpContent;
    // The content is visited as an rvalue, which the handlers taking && need in order to match;
    // the generic one takes the remaining list operations unchanged.
    OpContent stored = std::visit(
        Overloaded{
            [&](Local::Insert&& insert) -> OpContent {
                const SliceRange range = alloc_values(std::move(insert.values));
                return ListOpContent(ListOpContent::Insert{range, insert.pos});
            },
            [&](Local::InsertText&& insert) -> OpContent {
                auto text = alloc_str(insert.text);
                // The operation's length comes from the caller and the slice's from the arena, so
                // they must agree before both go into one operation.
                if (text.unicode_end - text.unicode_start != insert.unicode_len) {
                    fatal("a text insert's length does not match its text");
                }
                return ListOpContent(ListOpContent::InsertText{
                    std::move(text.slice), text.unicode_start, insert.unicode_len, insert.pos});
            },
            [](MapSet&& set) -> OpContent { return std::move(set); },
            [](TreeOpRef&& tree) -> OpContent { return std::move(tree); },
            [](FutureContent&& future) -> OpContent { return std::move(future); },
            [](auto&& list) -> OpContent { return ListOpContent(std::move(list)); },
        },
        std::move(content).variant());
    return Op{std::move(stored), counter, container};
}

// For inserted values `f` runs with the value list locked, so it must not call anything that locks
// that list again, such as get_value or alloc_values.
void SharedArena::for_each_op_child(const OpContent& content,
                                    const std::function<void(const ContainerID&)>& f) const {
    const auto container_of = [](const VornValue& value) -> const ContainerID* {
        return value.kind() == VornValue::Kind::Container ? &value.as_container() : nullptr;
    };
    if (const auto* list = content.get<ListOpContent>()) {
        if (const auto* insert = list->get<ListOpContent::Insert>()) {
            // The callbacks take the tables' lock: value list before tables.
            std::lock_guard lock(values_mutex_);
            for (size_t i = insert->slice.start; i < insert->slice.end; ++i) {
                if (i >= values_.size()) fatal("an inserted value lies beyond the value list");
                if (const auto* id = container_of(values_[i])) f(*id);
            }
        } else if (const auto* set = list->get<ListOpContent::Set>()) {
            if (const auto* id = container_of(*set->value)) f(*id);
        }
    } else if (const auto* map = content.get<MapSet>()) {
        // A map operation without a value brings in no container.
        if (map->value) {
            if (const auto* id = container_of(*map->value)) f(*id);
        }
    } else if (const auto* tree = content.get<TreeOpRef>()) {
        const TreeOp& op = **tree;
        // The attribute map's id is built from the new node's own peer and counter; other kinds of
        // tree operation report nothing.
        if (op.kind == TreeOp::Kind::Create) {
            f(ContainerID::normal(op.target.peer, op.target.counter, ContainerType::Map));
        }
    }
}

}  // namespace vorn
