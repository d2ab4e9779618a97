// What an import is about to do to a document's state, for a caller that may still refuse it:
// the tree nodes it places and the map keys it writes, read over the state as it stands before
// the import. Lent to the check of a checked import for the length of that call, on the
// importing thread; its reads take the state lock, so the check reads the document through
// this view alone. Each read costs what the import touched, not what the document holds.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/value.h"
#include "vorn/state/diff.h"
#include "vorn/state/tree/tree_diff.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

struct DocumentRecord;

class ImportPreview {
public:
    // `diffs` as the diff calculator gives them, before the state applies them.
    ImportPreview(DocumentRecord& record, std::span<const CalcContainerDiff> diffs);

    // The tree's nodes the import places: created, brought back from the deleted area (with
    // every descendant), moved or deleted; empty when it leaves the tree alone.
    std::span<const TreeDeltaItem> tree_changes(const ContainerID& tree) const;
    // The maps the import writes a key of, each once.
    std::vector<ContainerID> written_maps() const;

    // Where the node hangs before the import; Unexist for a node the tree does not know.
    TreeParent parent_before(const ContainerID& tree, TreeID node) const;
    // Where it hangs once the import is applied; Unexist for a node the tree will not know.
    TreeParent parent_after(const ContainerID& tree, TreeID node) const;
    // The node's children once the import is applied, in no particular order.
    std::vector<TreeID> children_after(const ContainerID& tree, TreeID node) const;
    // The map's value under `key` before the import and once it is applied; none when absent.
    // A child container reads as its Container value.
    std::optional<VornValue> map_value_before(const ContainerID& map, std::string_view key) const;
    std::optional<VornValue> map_value_after(const ContainerID& map, std::string_view key) const;

private:
    struct TreeChanges {
        std::span<const TreeDeltaItem> items;
        HashMap<TreeID, const TreeDeltaItem*> by_node;
        // The nodes the import places under each node, whatever their place before.
        HashMap<TreeID, std::vector<TreeID>> placed_under;
    };

    const TreeChanges* changes_of(const ContainerID& tree) const;
    const MapDelta* map_delta_of(const ContainerID& map) const;

    DocumentRecord& record_;
    HashMap<ContainerID, TreeChanges> trees_;
    HashMap<ContainerID, const MapDelta*> maps_;
};

}  // namespace vorn
