// The engine's frame of nodes: one flat vector, children as ranges of one shared id list, and
// the answers the solver keeps within a frame. Internal to the layout folder.
#pragma once

#include <array>
#include <cstdint>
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

// A few answers per box and frame; the solver asks a box the same question during its
// parent's sizing passes, and nested boxes would otherwise be sized again at every level.
template <class Answer, int kSlots>
class AnswerCache {
public:
    const Answer* find(const Query& query, uint32_t frame) const {
        if (frame != frame_) return nullptr;
        for (int i = 0; i < count_; ++i)
            if (slots_[i].query == query) return &slots_[i].answer;
        return nullptr;
    }
    void store(const Query& query, const Answer& answer, uint32_t frame) {
        if (frame != frame_) {
            frame_ = frame;
            count_ = 0;
            next_ = 0;
        }
        slots_[next_] = {query, answer};
        next_ = static_cast<uint8_t>((next_ + 1) % kSlots);
        if (count_ < kSlots) ++count_;
    }

private:
    struct Slot {
        Query query;
        Answer answer;
    };
    std::array<Slot, kSlots> slots_{};
    uint32_t frame_ = 0;
    uint8_t count_ = 0;
    uint8_t next_ = 0;
};

struct Node {
    NodeStyle style;
    uint32_t first_child = 0;  // into LayoutTree::child_ids
    uint32_t child_count = 0;
    uint32_t measured = kNoIndex;  // into LayoutTree::measured
    uint32_t parent = kNoIndex;
    AnswerCache<Size, 4> sizes;
    // Results: the position is relative to the parent's border box until the engine makes
    // it relative to the root.
    uint32_t laid_out_frame = 0;
    Point position;
    Size size;
    Size content;
};

struct MeasuredLeaf {
    MeasureFn measure;
    AnswerCache<Size, 4> answers;  // content-box questions and answers
};

struct LayoutTree {
    std::vector<Node> nodes;
    std::vector<uint32_t> child_ids;
    std::vector<MeasuredLeaf> measured;
};

}  // namespace ui::layout_detail
