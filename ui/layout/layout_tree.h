// The engine's frame of nodes: one flat vector, children as ranges of one shared id list, and
// the answers the solver keeps within a frame. Internal to the layout folder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/layout/layout_engine.h"
#include "ui/layout/node_style.h"

namespace ui::layout_detail {

inline constexpr uint32_t kNoIndex = UINT32_MAX;

// One question put to a box: its border-box size where already fixed, the space it may take
// and the size of its containing block's content box, which fractions resolve against.
struct Query {
    OptSize known;
    std::array<AvailableSpace, 2> available;
    OptSize parent;
    // Asks for the size of the content alone, as the automatic minimum size wants it: the
    // box's own size and limits from its style are left out.
    bool content_only = false;
    friend bool operator==(const Query&, const Query&) = default;
};

// Which of the store's answers belong to one box in one computation.
struct AnswerChain {
    uint32_t head = kNoIndex;
    uint32_t computation = 0;
};

// Answers kept for one computation. The solver asks a box the same question during several
// passes of its ancestors; each box chains its answers, newest first, in one shared vector, so
// that no question is put twice and a frame allocates nothing once the vector has grown.
class AnswerStore {
public:
    void clear() { answers_.clear(); }

    std::optional<Size> find(const AnswerChain& chain, const Query& query,
                             uint32_t computation) const {
        if (chain.computation != computation) return std::nullopt;
        for (uint32_t i = chain.head; i != kNoIndex; i = answers_[i].next)
            if (answers_[i].query == query) return answers_[i].size;
        return std::nullopt;
    }

    void add(AnswerChain& chain, const Query& query, Size size, uint32_t computation) {
        if (chain.computation != computation) chain = {kNoIndex, computation};
        answers_.push_back({query, size, chain.head});
        chain.head = static_cast<uint32_t>(answers_.size() - 1);
    }

private:
    struct Answer {
        Query query;
        Size size;
        uint32_t next = kNoIndex;
    };
    std::vector<Answer> answers_;
};

struct Node {
    NodeStyle style;
    uint32_t first_child = 0;  // into LayoutTree::child_ids
    uint32_t child_count = 0;
    uint32_t measured = kNoIndex;  // into LayoutTree::measured
    uint32_t parent = kNoIndex;
    AnswerChain sizes;
    // Results of the computation `laid_out_in` (0 for none): the position is relative to the
    // parent's border box until the engine makes it relative to the root.
    uint32_t laid_out_in = 0;
    Point position;
    Size size;
    Size content;
};

struct MeasuredLeaf {
    MeasureFn measure;
    AnswerChain answers;  // to content-box questions
};

struct LayoutTree {
    std::vector<Node> nodes;
    std::vector<uint32_t> child_ids;
    std::vector<MeasuredLeaf> measured;
    AnswerStore answers;
};

}  // namespace ui::layout_detail
