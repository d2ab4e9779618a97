/*
 * Cuts a projection into paragraphs at its markers and numbers the list items. Touching markers
 * are first gathered into groups that sum up what they say, and each group then describes the
 * paragraph after it. The counts carry over from one group to the next, so groups have to be
 * numbered in document order and once each.
 */
#include "penloft/core/list/labels.h"

#include <algorithm>
#include <array>
#include <set>

namespace penloft::core::list {

namespace {

struct Group {
    Ulid first;
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t weight = 0;
    bool heading = false;
    uint8_t level = 0;
    std::optional<MarkerKind> item;
};

// Each marker is compared only with the end of the latest group, so this relies on the markers
// coming in text order.
std::vector<Group> groups_of(const Projection& projection, const std::set<uint64_t>& empty_texts) {
    std::vector<Group> groups;
    for (const MarkerEntry& marker : projection.markers) {
        const bool joins = !groups.empty() && marker.global.start == groups.back().end &&
                           !empty_texts.contains(groups.back().end);
        if (!joins) {
            groups.emplace_back();
            groups.back().first = marker.node;
            groups.back().start = groups.back().end = marker.global.start;
        }
        Group& group = groups.back();
        group.end = marker.global.end;
        group.weight += marker.marker.type == MarkerKind::Type::Break ? 1 : 2;
        if (marker.marker.type == MarkerKind::Type::Section) {
            // Sections of levels 3 and 2 in one group give level 2.
            group.level =
                group.heading ? std::min(group.level, marker.marker.level) : marker.marker.level;
            group.heading = true;
        }
        if (marker.marker.type == MarkerKind::Type::Item && !group.item) group.item = marker.marker;
    }
    return groups;
}

enum class Kind : uint8_t { None, Bulleted, Numbered };

class Numbering {
public:
    std::optional<import::ListItem> number(const Group& group) {
        // A heading outranks an item in the same group, so such a paragraph gets no number.
        if (group.heading) {
            reset_from(0);
            return std::nullopt;
        }
        if (!group.item) {
            // Two touching line breaks weigh 2 and end the lists just as a paragraph marker does.
            if (group.weight >= 2) reset_from(0);
            return std::nullopt;
        }
        const bool ordered = group.item->ordered;
        const auto depth = std::clamp<uint8_t>(group.item->depth, 1, max_depth);
        // Clears only the deeper levels: items at depths 1, 2, 1, 2 are numbered 1, 1, 2, 1.
        reset_from(depth);
        Level& level = levels_[depth - 1];
        const Kind kind = ordered ? Kind::Numbered : Kind::Bulleted;
        // A cleared level has kind None, which equals neither kind of list, so its first item gets
        // 1.
        level.number = level.kind == kind ? level.number + 1 : 1;
        level.kind = kind;
        return import::ListItem{level.number, depth, ordered};
    }

private:
    struct Level {
        Kind kind = Kind::None;
        uint32_t number = 0;
    };
    void reset_from(size_t depth) {
        for (size_t d = depth; d < levels_.size(); ++d)
            levels_[d] = Level{};
    }
    static constexpr uint8_t max_depth = 9;
    std::array<Level, max_depth> levels_;
};

}  // namespace

std::vector<Paragraph> labels(const Projection& projection) {
    // An empty text takes no room, so the markers on both sides of it touch by position; this set
    // is what tells them apart.
    std::set<uint64_t> empty_texts;
    for (const TextEntry& text : projection.texts)
        if (text.global.empty()) empty_texts.insert(text.global.start);
    const std::vector<Group> groups = groups_of(projection, empty_texts);

    std::vector<Paragraph> paragraphs;
    Numbering numbering;
    // Text before the first marker, or an empty text at 0, is a paragraph of its own without list
    // or weight; without markers it is the whole text.
    const bool leading = groups.empty() || groups.front().start > 0 || empty_texts.contains(0);
    if (leading) {
        Paragraph& first = paragraphs.emplace_back();
        first.marker = groups.empty() ? Ulid{} : groups.front().first;
        first.end = groups.empty() ? projection.len : groups.front().start;
    }
    for (size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        const bool last = g + 1 == groups.size();
        // The larger of the two keeps the last paragraph's end from falling before its start.
        const uint64_t end = last ? std::max(group.end, projection.len) : groups[g + 1].start;
        paragraphs.push_back(Paragraph{last ? Ulid{} : groups[g + 1].first, group.end, end,
                                       numbering.number(group), group.weight, group.heading,
                                       group.level});
    }
    return paragraphs;
}

}  // namespace penloft::core::list
