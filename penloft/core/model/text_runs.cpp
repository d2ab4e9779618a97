/*
 * Sweeps over a text's styled runs to find where marks and comments begin and end. One shared walk
 * gives each insert a half-open span of character positions; both range builders keep what is
 * open, extend or close it at each insert, and flush the rest after the last. Marks have one fixed
 * slot each, while comments, whose number is not known ahead, sit in a map keyed by ULID. The
 * builders judge presence by the value, whereas stripping anchors looks at the key alone.
 */
#include "penloft/core/model/text_runs.h"

#include <algorithm>
#include <array>
#include <map>

#include "penloft/core/model/rope.h"

namespace penloft::core {

namespace {

constexpr std::string_view comment_prefix = "comment:";

// A value of any other kind counts as present whatever it holds, even the number 0.
bool value_present(const vorn::VornValue& value) {
    if (value.is_null()) return false;
    if (value.kind() == vorn::VornValue::Kind::Bool) return value.as_bool();
    return true;
}

// Only inserts advance the position, and by characters, not bytes: "ab" then "é" give f the spans
// [0, 2) and [2, 3).
template <class F>
void for_each_insert(std::span<const vorn::TextDelta> runs, F&& f) {
    uint64_t pos = 0;
    for (const vorn::TextDelta& item : runs) {
        const auto* insert = std::get_if<vorn::TextDeltaInsert>(&item);
        if (!insert) continue;
        const uint64_t next = pos + utf8_char_count(insert->insert);
        f(*insert, pos, next);
        pos = next;
    }
}

}  // namespace

std::string comment_style_key(const Ulid& comment) {
    return std::string(comment_prefix) + comment.to_string();
}

std::optional<Ulid> comment_of_style_key(std::string_view key) {
    if (!key.starts_with(comment_prefix)) return std::nullopt;
    // Parsing accepts either letter case, so two keys that differ only in the case of the ULID
    // text name the same comment.
    const auto id = Ulid::parse(key.substr(comment_prefix.size()));
    return id ? std::optional(*id) : std::nullopt;
}

std::vector<MarkRange> mark_ranges_of_runs(std::span<const vorn::TextDelta> runs) {
    struct Slot {
        bool open = false;
        uint64_t start = 0;
        uint64_t end = 0;
    };
    std::array<Slot, all_marks.size()> slots{};
    std::vector<MarkRange> out;
    for_each_insert(runs, [&](const vorn::TextDeltaInsert& insert, uint64_t pos, uint64_t next) {
        for (size_t i = 0; i < all_marks.size(); ++i) {
            bool present = false;
            if (insert.attributes) {
                const auto it = insert.attributes->find(style_key(all_marks[i]));
                present = it != insert.attributes->end() && value_present(it->second);
            }
            Slot& slot = slots[i];
            // A mark present on [0, 2) and [2, 5) but not on [5, 6) opens at 0, has its end moved
            // to 5, and is pushed as 0 to 5 at the third insert.
            if (present && !slot.open) {
                slot = {true, pos, next};
            } else if (present) {
                slot.end = next;
            } else if (slot.open) {
                out.push_back({slot.start, slot.end, all_marks[i]});
                slot.open = false;
            }
        }
    });
    for (size_t i = 0; i < all_marks.size(); ++i) {
        if (slots[i].open) out.push_back({slots[i].start, slots[i].end, all_marks[i]});
    }
    // Ranges were pushed in the order they closed, not the order they began: one over [0, 9) comes
    // after one over [3, 5).
    std::stable_sort(out.begin(), out.end(), range_order);
    return out;
}

std::vector<CommentAnchor> anchors_of_runs(std::span<const vorn::TextDelta> runs) {
    std::map<Ulid, uint64_t> open;
    std::vector<CommentAnchor> out;
    uint64_t end = 0;
    for_each_insert(runs, [&](const vorn::TextDeltaInsert& insert, uint64_t pos, uint64_t next) {
        // Rebuilt from this insert's keys alone, so an insert without attributes leaves it empty
        // and closes every open anchor.
        std::map<Ulid, uint64_t> still_open;
        if (insert.attributes) {
            for (const auto& [key, value] : *insert.attributes) {
                const auto comment = comment_of_style_key(key);
                if (!comment || !value_present(value)) continue;
                const auto was = open.find(*comment);
                // A comment already open keeps its earlier start. A second key that parses to the
                // same ULID is ignored by emplace, so it adds no second anchor.
                still_open.emplace(*comment, was == open.end() ? pos : was->second);
            }
        }
        for (const auto& [comment, start] : open) {
            // Spans are contiguous, so pos is also the end of the last insert that carried the
            // comment. If the comment turns up again later, it opens a new anchor.
            if (!still_open.contains(comment)) out.push_back({comment, start, pos});
        }
        open = std::move(still_open);
        end = next;
    });
    for (const auto& [comment, start] : open) out.push_back({comment, start, end});
    std::stable_sort(out.begin(), out.end(), anchor_order);
    return out;
}

std::vector<vorn::TextDelta> without_comment_anchors(std::vector<vorn::TextDelta> runs) {
    for (vorn::TextDelta& item : runs) {
        auto* insert = std::get_if<vorn::TextDeltaInsert>(&item);
        if (!insert || !insert->attributes) continue;
        // A key goes even when its value is null or false, but "comment:" followed by anything
        // other than a ULID stays. A map that loses its last entry remains set, as an empty map.
        std::erase_if(*insert->attributes, [](const auto& entry) {
            return comment_of_style_key(entry.first).has_value();
        });
    }
    return runs;
}

bool has_text(std::span<const vorn::TextDelta> runs) {
    return std::any_of(runs.begin(), runs.end(), [](const vorn::TextDelta& item) {
        const auto* insert = std::get_if<vorn::TextDeltaInsert>(&item);
        return insert && !insert->insert.empty();
    });
}

}  // namespace penloft::core
