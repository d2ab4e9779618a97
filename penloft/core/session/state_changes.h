// What changed in a peer's state since the session last read its document, as the engine's
// events tell it: the tree's moves, the meta maps and texts of tree nodes, the entries of the
// comments map, or anything else.
// A session patches its document from it instead of reading the whole document again. Main
// thread only; the events of every commit, import, undo and checkout arrive before the engine
// call that made them returns.
#pragma once

#include <memory>
#include <vector>

#include "penloft/core/model/ulid.h"
#include "vorn/common/ids.h"
#include "vorn/doc/subscription.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/state/tree/tree_diff.h"

namespace penloft::core {

struct ChangedState {
    // The tree's changes in the order they happened.
    std::vector<vorn::TreeDiffItem> tree;
    // The nodes whose meta maps changed, each once.
    std::vector<vorn::TreeID> metas;
    // The nodes whose texts changed, each once.
    std::vector<vorn::TreeID> texts;
    // The comments whose entries changed, each once.
    std::vector<Ulid> comments;
    // Something else changed, or too much to patch.
    bool other = false;

    // Whether every node kept its place and its attributes.
    bool texts_only() const { return !other && tree.empty() && metas.empty(); }
    bool empty() const {
        return !other && tree.empty() && metas.empty() && texts.empty() && comments.empty();
    }
};

class StateChanges {
public:
    // Listens from now on; nothing is known to have changed yet.
    explicit StateChanges(const vorn::VornDoc& doc);

    const ChangedState& seen() const { return *seen_; }
    // Forgets what arrived: the document was read or patched.
    void clear();

private:
    std::shared_ptr<ChangedState> seen_;
    vorn::Subscription subscription_;
};

}  // namespace penloft::core
