/*
 * Flattens a document tree into lists of texts, markers and alts, each entry holding its range on
 * one global offset axis, with a single take shown per alt. A full layout walks the tree from the
 * root, while a relayout moves the entries of unchanged top-level children out of an old
 * projection, shifts them, and walks only the rest. The lists stay in document order, and the
 * lookups, the merging of starts and the in-place length adjustment all lean on that order. After
 * a text edit, adjusting the length is the cheap path; when it returns false, the ranges are
 * untouched and a new layout is needed.
 */
#include "penloft/core/model/projection.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "penloft/core/fatal.h"

namespace penloft::core {
namespace {

// The path of a node's children: one block for all of them, however many texts it holds.
NodePath extended(const NodePath& parents, const Ulid& node) {
    std::vector<Ulid> ids;
    ids.reserve(parents.size() + 1);
    ids.insert(ids.end(), parents.begin(), parents.end());
    ids.push_back(node);
    return NodePath(ids);
}

// Appends to the projection it was given while `offset_` runs along the global axis. It holds
// references only, so the projection and the configuration must outlive it.
class Builder {
public:
    Builder(Projection& out, const AltConfiguration& configuration)
        : out_(out), configuration_(configuration) {}

    // Depth first, so entries land in document order. A text of 5 characters at offset 0 takes 0
    // to 5, and a marker of width 1 after it takes 5 to 6. `enclosing_alt` is the nearest alt
    // above the node and passes through sequences unchanged.
    void walk(const DocNode& node, const NodePath& parents,
              const std::optional<Ulid>& enclosing_alt) {
        if (const auto* text = node.get<TextNode>()) {
            const uint64_t count = text->text.char_count();
            out_.texts.push_back(
                TextEntry{parents, text->id, {0, count}, {offset_, offset_ + count}});
            offset_ += count;
        } else if (const auto* marker = node.get<MarkerNode>()) {
            const uint64_t width = marker->marker.width();
            out_.markers.push_back(
                MarkerEntry{marker->id, {offset_, offset_ + width}, marker->marker});
            offset_ += width;
        } else if (const auto* seq = node.get<SeqNode>()) {
            const NodePath inside = extended(parents, seq->id);
            for (const DocNode& child : seq->children)
                walk(child, inside, enclosing_alt);
        } else if (const auto* alt = node.get<AltNode>()) {
            // An index, not a reference: alts nested in the take are pushed to the same list and
            // may reallocate it.
            const size_t entry = out_.alts.size();
            // Pushed before its take is walked, so a parent precedes its nested alts. The end is
            // filled in afterwards; an alt with nothing to show keeps an empty range.
            out_.alts.push_back(AltEntry{enclosing_alt, alt->id, {offset_, offset_}});
            if (const DocNode* take = shown_take(*alt)) walk(*take, extended(parents, alt->id), alt->id);
            out_.alts[entry].global.end = offset_;
        }
    }

    // What `walk` would add under the node, to lay a whole document out without doubling the
    // room of its lists as they grow.
    void count(const DocNode& node, size_t& texts, size_t& markers, size_t& alts) const {
        // The branches must match those of `walk`, including the choice of take, or the reserved
        // room is off.
        if (node.get<TextNode>()) {
            ++texts;
        } else if (node.get<MarkerNode>()) {
            ++markers;
        } else if (const auto* seq = node.get<SeqNode>()) {
            for (const DocNode& child : seq->children) count(child, texts, markers, alts);
        } else if (const auto* alt = node.get<AltNode>()) {
            ++alts;
            if (const DocNode* take = shown_take(*alt)) count(*take, texts, markers, alts);
        }
    }

    uint64_t offset() const { return offset_; }
    void skip(uint64_t width) { offset_ += width; }

private:
    // An alt without a configured choice shows its first child. A configured id that matches no
    // child yields null rather than falling back to the first, and so does an alt with no
    // children.
    const DocNode* shown_take(const AltNode& alt) const {
        const auto configured = configuration_.find(alt.id);
        if (configured == configuration_.end()) {
            return alt.children.empty() ? nullptr : &alt.children.front();
        }
        const auto it = std::ranges::find_if(
            alt.children, [&](const DocNode& child) { return child.id() == configured->second; });
        return it == alt.children.end() ? nullptr : &*it;
    }

    Projection& out_;
    const AltConfiguration& configuration_;
    uint64_t offset_ = 0;
};

bool contains(std::span<const Ulid> ids, const Ulid& id) {
    return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

// Relaying from an empty projection leaves nothing to reuse, so the whole tree is walked.
Projection Projection::build(const DocNode& root, const AltConfiguration& configuration) {
    Projection none;
    return relaid(none, root, configuration, {});
}

// Entries are moved out of `old`, so it must not be used as a projection afterwards. `changed` is
// checked against the ids of top-level children only: an edit deep inside one, or a different take
// chosen there, must be reported under that child's id, because reused entries consult neither the
// tree nor the configuration.
Projection Projection::relaid(Projection& old, const DocNode& root,
                              const AltConfiguration& configuration,
                              const std::unordered_set<Ulid, UlidHash>& changed) {
    Projection projection;
    Builder builder(projection, configuration);
    const auto* top = root.get<SeqNode>();
    if (!top) {
        builder.walk(root, NodePath(), std::nullopt);
        projection.len = builder.offset();
        return projection;
    }
    projection.top_seq = top->id;
    // When the top level holds only texts and markers, the starts can be rebuilt from those two
    // lists, so they are not stored.
    const bool starts_kept = !std::ranges::all_of(top->children, [](const DocNode& child) {
        return child.get<TextNode>() || child.get<MarkerNode>();
    });
    if (starts_kept) projection.top_children.reserve(top->children.size());
    std::vector<TopChildStart> starts_given;
    // Reuse requires the same top sequence, since the moved entries keep parent paths that begin
    // with its id. The rebuilt starts live in a local vector because `before` only views them.
    if (old.top_seq == top->id && old.top_children.empty()) starts_given = old.top_child_starts();
    const std::span<const TopChildStart> before =
        old.top_seq != top->id     ? std::span<const TopChildStart>()
        : old.top_children.empty() ? std::span<const TopChildStart>(starts_given)
                                   : std::span<const TopChildStart>(old.top_children);
    // Children mostly keep their order: each is looked for a few places after the last one
    // taken, and only a child found nowhere near sends the search through a map of them all,
    // made at most once. A ULID held twice is laid out anew.
    std::vector<bool> taken(before.size(), false);
    // Where the search begins: just past the old child last reused. It steps back when a child is
    // found earlier in the old order.
    size_t next = 0;
    std::optional<std::unordered_map<Ulid, size_t, UlidHash>> everywhere;
    const auto find_before = [&](const Ulid& node) -> std::optional<size_t> {
        constexpr size_t looked_ahead = 8;
        for (size_t i = next; i < std::min(before.size(), next + looked_ahead); ++i) {
            if (old.top_child_node(before[i]) == node) return i;
        }
        if (!everywhere) {
            everywhere.emplace();
            everywhere->reserve(before.size());
            for (size_t i = 0; i < before.size(); ++i) {
                if (const auto [at, fresh] = everywhere->emplace(old.top_child_node(before[i]), i); !fresh)
                    at->second = SIZE_MAX;
            }
        }
        const auto found = everywhere->find(node);
        if (found == everywhere->end() || found->second == SIZE_MAX) return std::nullopt;
        return found->second;
    };
    // With no old children the exact sizes are counted first. Otherwise the old sizes serve as an
    // estimate with some slack: 800 entries reserve 800 + 100 + 16 = 916.
    if (before.empty()) {
        size_t texts = 0, markers = 0, alts = 0;
        builder.count(root, texts, markers, alts);
        projection.texts.reserve(texts);
        projection.markers.reserve(markers);
        projection.alts.reserve(alts);
    } else {
        const auto room = [](size_t size) { return size + size / 8 + 16; };
        projection.texts.reserve(room(old.texts.size()));
        projection.markers.reserve(room(old.markers.size()));
        projection.alts.reserve(room(old.alts.size()));
    }
    const NodePath top_path = extended(NodePath(), top->id);
    // The list sizes before a child is added are the indexes of its first entries. The size check
    // comes before the casts, which would otherwise truncate silently.
    const auto entries_before = [](const Projection& laid, uint32_t node_at, uint64_t offset) {
        if (std::max({laid.texts.size(), laid.markers.size(), laid.alts.size()}) > UINT32_MAX)
            fatal("a projection holds fewer than 2^32 entries of each kind");
        return TopChildStart{static_cast<uint32_t>(laid.texts.size()),
                             static_cast<uint32_t>(laid.markers.size()),
                             static_cast<uint32_t>(laid.alts.size()), node_at, offset};
    };
    // A text or marker child has its id in its own entry, so a sentinel is enough. Other children
    // get an index into `top_nodes_apart`, and the limit keeps that index from reaching the
    // sentinel `own_marker`.
    const auto node_at = [&](const DocNode& child) {
        if (child.get<TextNode>()) return TopChildStart::own_text;
        if (child.get<MarkerNode>()) return TopChildStart::own_marker;
        if (projection.top_nodes_apart.size() >= TopChildStart::own_marker)
            fatal("a projection keeps fewer than 2^32 - 2 top nodes apart");
        projection.top_nodes_apart.push_back(child.id());
        return static_cast<uint32_t>(projection.top_nodes_apart.size() - 1);
    };
    for (const DocNode& child : top->children) {
        // Taken before the child adds entries, so that it points at the first of them.
        const TopChildStart start = entries_before(projection, node_at(child), builder.offset());
        if (starts_kept) projection.top_children.push_back(start);
        const auto found = changed.contains(child.id()) ? std::nullopt : find_before(child.id());
        // An old child already taken has had its entries moved out, so a second node with the same
        // id is walked instead.
        if (!found || taken[*found]) {
            builder.walk(child, top_path, std::nullopt);
            continue;
        }
        const size_t i = *found;
        taken[i] = true;
        next = i + 1;
        const TopChildStart& from = before[i];
        // A child's entries run up to the start of the next old child, or to the end of the old
        // lists for the last one. Moving entries out leaves the sizes of those lists unchanged.
        // Only the counts and the offset of `end` are read, so its `node_at` of 0 means nothing.
        const TopChildStart end =
            i + 1 == before.size()
                ? entries_before(old, 0, old.len)
                : before[i + 1];
        // Wraps like two's complement when the child moved back.
        const uint64_t shift = start.offset - from.offset;
        // For a child that went from 10 to 4, `shift` is 2^64 - 6, and adding it to 10 wraps round
        // to 4.
        const auto moved = [shift](OffsetRange range) {
            return OffsetRange{range.start + shift, range.end + shift};
        };
        // Only the global range changes; the local range and the parents still hold because the
        // child itself did not change.
        for (size_t k = from.text; k < end.text; ++k) {
            TextEntry& entry = old.texts[k];
            entry.global = moved(entry.global);
            projection.texts.push_back(std::move(entry));
        }
        for (size_t k = from.marker; k < end.marker; ++k) {
            MarkerEntry& entry = old.markers[k];
            entry.global = moved(entry.global);
            projection.markers.push_back(std::move(entry));
        }
        for (size_t k = from.alt; k < end.alt; ++k) {
            AltEntry& entry = old.alts[k];
            entry.global = moved(entry.global);
            projection.alts.push_back(std::move(entry));
        }
        // The child was not walked, so its old width has to be added here for the next child to
        // start in the right place.
        builder.skip(end.offset - from.offset);
    }
    projection.len = builder.offset();
    return projection;
}

// Returns the stored starts if there are any, and otherwise merges texts and markers by global
// start. Texts at 0 to 3 and 4 to 6 with a marker at 3 to 4 give text, marker, text. The alt index
// is 0 throughout, since starts are left out only when no top-level child can hold an alt.
std::vector<TopChildStart> Projection::top_child_starts() const {
    if (!top_seq || !top_children.empty()) return top_children;
    std::vector<TopChildStart> starts;
    starts.reserve(texts.size() + markers.size());
    size_t text = 0;
    size_t marker = 0;
    while (text < texts.size() || marker < markers.size()) {
        // No marker is empty, so a text starting where a marker does comes before it.
        const bool text_first =
            marker == markers.size() ||
            (text < texts.size() && texts[text].global.start <= markers[marker].global.start);
        starts.push_back(TopChildStart{
            static_cast<uint32_t>(text), static_cast<uint32_t>(marker), 0,
            text_first ? TopChildStart::own_text : TopChildStart::own_marker,
            text_first ? texts[text].global.start : markers[marker].global.start});
        ++(text_first ? text : marker);
    }
    return starts;
}

const Ulid& Projection::top_child_node(const TopChildStart& start) const {
    // A moved-out entry keeps its ULID.
    if (start.node_at == TopChildStart::own_text) return texts[start.text].node;
    if (start.node_at == TopChildStart::own_marker) return markers[start.marker].node;
    return top_nodes_apart[start.node_at];
}

// Keeps the order of the path and drops ids that are not alts laid out here.
std::vector<Ulid> Projection::alts_on_path(std::span<const Ulid> path) const {
    std::vector<Ulid> found;
    for (const Ulid& id : path) {
        if (std::ranges::any_of(alts, [&](const AltEntry& entry) { return entry.alt == id; })) {
            found.push_back(id);
        }
    }
    return found;
}

// Both ends count, so offset 5 is still inside a text of 5 characters. The pointer leads into
// `texts` and lasts only until that list changes.
const TextEntry* Projection::text_entry_at(const TextPosition& position) const {
    const auto it = std::ranges::find_if(texts, [&](const TextEntry& entry) {
        return entry.node == position.node && entry.local.start <= position.offset &&
               position.offset <= entry.local.end;
    });
    return it == texts.end() ? nullptr : &*it;
}

std::vector<Ulid> Projection::alts_at(const TextPosition& position) const {
    const TextEntry* entry = text_entry_at(position);
    return entry ? alts_on_path(entry->parents) : std::vector<Ulid>{};
}

// Finds the outermost alts lying wholly within the range; without `enclosing` the result is empty.
// The pointers lead into `alts`.
std::vector<const AltEntry*> Projection::alts_within(
    uint64_t start, uint64_t end, const std::optional<std::vector<Ulid>>& enclosing) const {
    if (!enclosing) return {};
    std::vector<const AltEntry*> selected;
    for (const AltEntry& entry : alts) {
        if (entry.global.start < start || entry.global.end > end) continue;
        // An alt listed as enclosing with exactly this range lies around the selection, not in it.
        // For 3 to 8, such an alt at 3 to 8 is skipped, but an unlisted one nested there with the
        // same range is kept.
        if (entry.global == OffsetRange{start, end} && contains(*enclosing, entry.alt)) continue;
        selected.push_back(&entry);
    }
    const auto entry_of = [&](const Ulid& alt) -> const AltEntry* {
        const auto it = std::ranges::find_if(alts, [&](const AltEntry& e) { return e.alt == alt; });
        return it == alts.end() ? nullptr : &*it;
    };
    const auto has_selected_ancestor = [&](const AltEntry* entry) {
        // Parents come before their children in `alts`, so a chain cannot loop.
        for (const AltEntry* up = entry->parent ? entry_of(*entry->parent) : nullptr; up;
             up = up->parent ? entry_of(*up->parent) : nullptr) {
            if (std::ranges::find(selected, up) != selected.end()) return true;
        }
        return false;
    };
    std::vector<const AltEntry*> topmost;
    for (const AltEntry* entry : selected) {
        // An alt nested in a selected one is already covered by it.
        if (!has_selected_ancestor(entry)) topmost.push_back(entry);
    }
    return topmost;
}

// Touching markers form a run that is taken whole or not at all. With markers at 4 to 5 and 5 to
// 6, the range 4 to 5 takes neither, unless an empty text at 5 splits them, in which case it takes
// the first.
std::vector<const MarkerEntry*> Projection::markers_within(uint64_t start, uint64_t end) const {
    // An empty text has no width, so the marker offsets alone would not show that it stands
    // between two markers.
    const auto empty_text_at = [&](uint64_t offset) {
        return std::ranges::any_of(texts, [&](const TextEntry& entry) {
            return entry.global.empty() && entry.global.start == offset;
        });
    };
    std::vector<const MarkerEntry*> taken;
    size_t first = 0;
    while (first < markers.size()) {
        size_t last = first;
        while (last + 1 < markers.size() &&
               markers[last + 1].global.start == markers[last].global.end &&
               !empty_text_at(markers[last].global.end)) {
            ++last;
        }
        if (markers[first].global.start >= start && markers[last].global.end <= end) {
            for (size_t i = first; i <= last; ++i)
                taken.push_back(&markers[i]);
        }
        first = last + 1;
    }
    return taken;
}

// Shifts everything after the edited text without a new layout. Both false returns come before the
// first write, so a refusal changes nothing. A node with no text entry here has no effect on the
// ranges and counts as done.
bool Projection::adjust_text_length(const Ulid& node, uint64_t old_length, uint64_t new_length) {
    const auto edited =
        std::ranges::find_if(texts, [&](const TextEntry& entry) { return entry.node == node; });
    if (edited == texts.end()) return true;
    // A caller's stale length would shift everything by the wrong amount.
    if (edited->local.end - edited->local.start != old_length) return false;
    // Saved before the edit, because the comparisons below are made against ranges still in old
    // coordinates.
    const uint64_t old_end = edited->global.end;
    const std::unordered_set<Ulid, UlidHash> on_path(edited->parents.begin(), edited->parents.end());
    // An empty text and an empty alt at the same offset, say both at 7, cannot be ordered by
    // offsets, so it is unknown whether the alt should shift.
    if (edited->global.empty() && std::ranges::any_of(alts, [&](const AltEntry& entry) {
            return !on_path.contains(entry.alt) && entry.global.empty() &&
                   entry.global.start == old_end;
        })) {
        return false;
    }
    // Wraps like two's complement when the text shrank.
    const uint64_t delta = new_length - old_length;
    edited->local.end += delta;
    edited->global.end += delta;
    // Goes by list position rather than offset, which also places empty texts sharing the same
    // offset correctly.
    for (auto later = edited + 1; later != texts.end(); ++later) {
        later->global.start += delta;
        later->global.end += delta;
    }
    const auto edited_at = static_cast<size_t>(edited - texts.begin());
    for (TopChildStart& child : top_children) {
        // `child.text` counts the texts before the child. With the edited text at index 2, a child
        // starting at 3 or more follows it, while one starting at 2 contains it or comes before
        // it.
        if (child.text > edited_at) child.offset += delta;
    }
    for (MarkerEntry& marker : markers) {
        // Markers have width, so one starting at the old end must follow the text, even an empty
        // text. If a text at 10 to 15 grows by 3, a marker at 15 to 16 moves to 18 to 19.
        if (marker.global.start >= old_end) {
            marker.global.start += delta;
            marker.global.end += delta;
        }
    }
    for (AltEntry& alt : alts) {
        // An alt around the text keeps its start and only stretches or shrinks at its end; one
        // after the text moves as a whole.
        if (on_path.contains(alt.alt)) {
            alt.global.end += delta;
        } else if (alt.global.start >= old_end) {
            alt.global.start += delta;
            alt.global.end += delta;
        }
    }
    len += delta;
    return true;
}

}  // namespace penloft::core
