// Reading tree ops back out of the op log by id: each change's tree ops parsed once however
// many of its ops are looked up (a block move of many paragraphs is one change), the clock an
// op sorts by, and what an op had seen. Reads only; on the thread that owns the document.
#pragma once

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/common/key_hasher.h"
#include "vorn/common/ids.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"

namespace penloft::core {

using OpClock = std::pair<vorn::Lamport, vorn::PeerID>;

// The lamport and peer a tree op with that id, within that change, sorts by.
inline OpClock clock_of_op(const vorn::ChangeMeta& change, vorn::ID id) {
    return {change.lamport + vorn::Lamport(id.counter - change.id.counter), id.peer};
}

// Everything the op had seen when it was made, itself included.
inline vorn::VersionVector seen_by(const vorn::VornDoc& doc, vorn::ID op) {
    return doc.frontiers_to_vv(vorn::Frontiers(op)).value_or(vorn::VersionVector{});
}

// The last tree op on each node among the ops `within` holds, by the clock ops sort by: where
// each node stood as a writer that had seen just those ops saw it.
vorn::HashMap<vorn::TreeID, vorn::TreeOp> last_tree_ops_within(const vorn::VornDoc& doc,
                                                               const vorn::VersionVector& within);

class ChangeTreeOps {
public:
    explicit ChangeTreeOps(const vorn::VornDoc& doc) : doc_(doc) {}

    struct Found {
        vorn::ChangeMeta change;
        vorn::TreeOp op;
    };
    // None when no change holds that id or its op is no tree op.
    std::optional<Found> at(vorn::ID id) {
        const auto change = doc_.change_at(id);
        if (!change) return std::nullopt;
        auto [read, fresh] = read_.try_emplace(change->id);
        if (fresh) read->second = doc_.tree_ops_of_change(change->id);
        const auto& ops = read->second;
        const auto it = std::ranges::lower_bound(ops, id, {}, [](const auto& op) { return op.first; });
        if (it == ops.end() || it->first != id) return std::nullopt;
        return Found{*change, it->second};
    }

private:
    const vorn::VornDoc& doc_;
    vorn::HashMap<vorn::ID, std::vector<std::pair<vorn::ID, vorn::TreeOp>>> read_;
};

}  // namespace penloft::core
