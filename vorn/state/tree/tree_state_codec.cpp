/*
 * Turns a TreeState into bytes and back. Encoding lists the live nodes and then the deleted ones,
 * and replaces repeated values by numbers: peers by table index, parents by row, and sibling keys
 * by their rank among the sorted distinct keys, stored with shared prefixes cut. Decoding reads
 * the peer table, then the record, and checks each number before using it as an index. It first
 * makes an entry for each node id, then fills the entries and gathers the families from the node
 * rows, and finally builds the sibling lists and checks the depth of the parent chains.
 */
#include "vorn/state/tree/tree_state_codec.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/columnar/records.h"
#include "vorn/common/fatal.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/block_errors.h"
#include "vorn/encoding/block_tables.h"
#include "vorn/encoding/value_register.h"
#include "vorn/state/peer_table.h"

namespace vorn {

namespace {

constexpr std::string_view kContext = "Decode tree state failed";

std::unexpected<VornError> fail(std::string_view cause) {
    return std::unexpected<VornError>(
        VornError::DecodeError{fmt::format("{}: {}", kContext, cause)});
}

// Parent rows of decoded nodes: a row number, or the top (the root or the deleted root).
constexpr size_t kTop = std::numeric_limits<size_t>::max();

// Every node must reach the top within kMaxTreeDepth steps. Each node's depth is found once,
// walking up only until a node of known depth.
Result<void, VornError> check_depths(const std::vector<size_t>& parent_row) {
    const size_t n = parent_row.size();
    std::vector<size_t> depth(n, 0);  // 0: not known yet
    std::vector<bool> on_path(n, false);
    std::vector<size_t> path;
    for (size_t start = 0; start < n; ++start) {
        if (depth[start] != 0) continue;
        path.clear();
        size_t above = 0;  // the depth of the node above the path's last node
        for (size_t row = start;;) {
            if (depth[row] != 0) {
                above = depth[row];
                break;
            }
            // Meeting a row of the current path again means the chain never reaches the top.
            if (on_path[row]) return fail("parent cycle");
            on_path[row] = true;
            path.push_back(row);
            if (parent_row[row] == kTop) break;
            row = parent_row[row];
        }
        for (size_t i = path.size(); i-- > 0;) {
            if (++above > kMaxTreeDepth) return fail("tree too deep");
            depth[path[i]] = above;
            on_path[path[i]] = false;
        }
    }
    return {};
}

}  // namespace

Bytes encode_tree_state(const TreeState& state) {
    std::vector<TreeNodeInfo> nodes = state.collect_nodes_for_encoding(TreeParent::root());
    std::vector<TreeNodeInfo> deleted = state.collect_nodes_for_encoding(TreeParent::deleted());
    // Joined before rows are numbered, so that a row number is unique across live and deleted
    // nodes.
    nodes.insert(nodes.end(), std::make_move_iterator(deleted.begin()),
                 std::make_move_iterator(deleted.end()));

    PeerRegister peers;
    std::vector<columnar::TreeNodeIdRow> id_rows;
    id_rows.reserve(nodes.size());
    HashMap<TreeID, uint64_t> row_of;
    std::vector<FractionalIndex> keys;
    keys.reserve(nodes.size());
    for (const TreeNodeInfo& node : nodes) {
        keys.push_back(node.position);
        id_rows.push_back({register_peer_index(peers, node.id.peer), node.id.counter});
        // The map's size before the insertion is the node's row number. The map is complete before
        // any parent is looked up, so a parent may stand anywhere in the list.
        row_of.emplace(node.id, row_of.size());
    }
    std::sort(keys.begin(), keys.end());
    // unique drops only neighbouring repeats, so the keys must be sorted first. The sorting also
    // brings keys with common prefixes together.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<columnar::TreeNodeRow> node_rows;
    node_rows.reserve(nodes.size());
    for (const TreeNodeInfo& node : nodes) {
        // 0 stands for the root, 1 for the deleted root, and a node in row r is written as r + 2,
        // so a parent in row 3 becomes 5.
        uint64_t parent = 0;
        switch (node.parent.kind()) {
            case TreeParent::Kind::Root:
                break;
            case TreeParent::Kind::Deleted:
                parent = 1;
                break;
            case TreeParent::Kind::Node: {
                const auto row = row_of.find(*node.parent.as_node());
                if (row == row_of.end())
                    fatal("a tree node's parent is not among the written nodes");
                parent = row->second + 2;
                break;
            }
            case TreeParent::Kind::Unexist:
                fatal("a tree state holds a node under Unexist");
        }
        const IdFull& moved = node.last_move_id;
        // The key is certain to be found, as the list was built from these same nodes, and its
        // place there is the number written.
        const auto key = std::lower_bound(keys.begin(), keys.end(), node.position);
        // The lamport is stored as its distance from the counter: lamport 12 with counter 5 gives
        // 7. The subtraction is unsigned, so lamport 3 with counter 5 wraps and the cast turns it
        // into -2.
        node_rows.push_back({
            parent,
            register_peer_index(peers, moved.peer),
            moved.counter,
            static_cast<int32_t>(moved.lamport - static_cast<uint32_t>(moved.counter)),
            static_cast<uint64_t>(key - keys.begin()),
        });
    }

    std::vector<columnar::PositionRow> arena;
    arena.reserve(keys.size());
    ByteSpan previous;
    for (const FractionalIndex& key : keys) {
        const ByteSpan bytes = key.as_bytes();
        // After the key bytes 1, 2, 3 the key 1, 2, 5, 7 is stored as a shared length of 2 and the
        // rest 5, 7. The first key has nothing before it and is stored whole.
        const auto shared =
            std::mismatch(previous.begin(), previous.end(), bytes.begin(), bytes.end()).first;
        const auto common = static_cast<size_t>(shared - previous.begin());
        arena.push_back({common, bytes.subspan(common)});
        previous = bytes;
    }

    Bytes out;
    // Written only now because both loops above can register peers: the first those in node ids,
    // the second those of last moves.
    encode_peer_table(peers.values(), out);
    const Bytes body =
        columnar::encode_tree_record(id_rows, node_rows, columnar::encode_position_arena(arena));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Result<TreeState, VornError> decode_tree_state(ByteSpan bytes, ContainerIdx idx, PeerID peer) {
    ByteReader in(bytes);
    const std::vector<PeerID> peers = TRY(decode_peer_table(in, kContext));
    TreeState state(idx, peer);

    const auto record = columnar::decode_tree_record(in.rest());
    if (!record) {
        return fail("invalid metadata: " + columnar::ColumnarError(record.error()).message());
    }
    const auto arena = columnar::decode_position_arena_rows(record->positions);
    if (!arena) return std::unexpected(columnar_decode_failed_error(arena.error()));
    const std::vector<FractionalIndex> keys = TRY(decode_position_arena(*arena));
    // Ids and node rows are paired by row number, so unequal counts would leave rows without a
    // partner.
    if (record->node_ids.size() != record->nodes.size()) {
        return fail("node id/node length mismatch");
    }

    const size_t n = record->nodes.size();
    std::vector<TreeID> ids;
    ids.reserve(n);
    // Each node's entry is made here, to find duplicates, and filled from its node row.
    std::vector<TreeNodeEntry*> entries;
    entries.reserve(n);
    // Room for all rows is reserved first: `entries` keeps pointers into the table while further
    // nodes are added, and they must still hold when the node rows are read.
    state.nodes_.reserve(n);
    for (const columnar::TreeNodeIdRow& row : record->node_ids) {
        if (row.peer_index >= peers.size()) return fail("peer index out of range");
        if (row.counter < 0) return fail("negative counter");
        ids.push_back({peers[row.peer_index], row.counter});
        const auto [entry, fresh] = state.nodes_.try_emplace(
            ids.back(), TreeNodeEntry{TreeParent::root(), std::nullopt, IdFull{}});
        // Two rows with one id would share a single entry, while the sibling lists would name the
        // node twice.
        if (!fresh) return fail("duplicate node id");
        entries.push_back(entry);
    }

    // The encoder lists each family in ascending order and together; the lists are built
    // whole once every family is read.
    HashMap<TreeParent, std::vector<TreeChildElem>> families;
    std::vector<TreeChildElem>* family = nullptr;
    TreeParent family_parent = TreeParent::unexist();
    std::vector<size_t> parent_row(n, kTop);
    for (size_t k = 0; k < n; ++k) {
        const columnar::TreeNodeRow& row = record->nodes[k];
        TreeParent parent = TreeParent::root();
        if (row.parent == 1) {
            parent = TreeParent::deleted();
        } else if (row.parent >= 2) {
            if (row.parent - 2 >= n) return fail("parent index out of range");
            parent = TreeParent::from_op_parent(ids[row.parent - 2]);
            // A parent that from_op_parent does not turn into a node leaves the row at kTop, so
            // the depth check ends there.
            if (parent.is_node()) parent_row[k] = row.parent - 2;
        }
        if (row.peer_index >= peers.size()) return fail("peer index out of range");
        if (row.counter < 0) return fail("negative counter");
        int32_t lamport;
        // Counter 5 with offset 7 gives lamport 12. The sum is checked because signed overflow is
        // undefined in C++, and a negative result, such as counter 2 with offset -3, is refused
        // next.
        if (__builtin_add_overflow(row.counter, row.lamport_offset, &lamport)) {
            return fail("lamport overflow");
        }
        if (lamport < 0) return fail("negative lamport");
        if (row.position >= keys.size()) return fail("fractional index out of range");

        const FractionalIndex& key = keys[row.position];
        const IdFull last_move_id{peers[row.peer_index], static_cast<Lamport>(lamport),
                                  row.counter};
        NodePosition pos{key, last_move_id.idlp()};
        // The list is looked up only when the parent changes. Rows of a family that is split up
        // still reach the same list and must continue its order.
        if (!family || parent != family_parent) {
            family = &families[parent];
            family_parent = parent;
        }
        // Anything but ascending order would break the sorted search of the list later.
        if (!family->empty() && !(family->back().pos < pos)) return fail("children out of order");
        family->push_back(TreeChildElem{std::move(pos), ids[k]});
        *entries[k] = TreeNodeEntry{parent, key, last_move_id};
    }
    state.children_.reserve(families.size());
    for (auto& [parent, children] : families)
        state.children_.emplace(parent, SiblingList::from_sorted(std::move(children)));
    // Must pass before the state is handed out, because TreeState treats a loop among parents as
    // fatal, while here it is an ordinary decode error.
    TRY(check_depths(parent_row));
    return state;
}

}  // namespace vorn
