/*
 * Turns a history view into the list of paths the map draws, then decides which row each path's
 * track takes. `paths` puts each path's steps in order, finds which path holds every fork's
 * starting step, and walks the forks depth first from the first path that has no fork origin.
 * `track_rows` takes that list together with the x positions of the drawn steps, so it can only
 * run once those positions are known. Both keep nothing between calls.
 */
#include "penloft/shared/history_map/paths.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace penloft::shared::history_map {

namespace {

using core::Step;
using core::Ulid;
using core::UlidHash;

// Parents before their children, siblings and roots in stored order; steps caught in a loop of
// parent links follow at the end.
std::vector<const Step*> drawing_order(const std::vector<Step>& stored) {
    std::unordered_map<Ulid, size_t, UlidHash> index_of;
    // `emplace` leaves an existing entry alone, so when an id is stored twice, children attach to
    // the first step that has it.
    for (size_t i = 0; i < stored.size(); ++i)
        index_of.emplace(stored[i].id, i);
    std::vector<std::vector<size_t>> children(stored.size());
    std::vector<size_t> roots;
    for (size_t i = 0; i < stored.size(); ++i) {
        // Only this path's own steps are searched: a parent that stands on another path makes the
        // step a root here.
        const auto parent = stored[i].parent ? index_of.find(*stored[i].parent) : index_of.end();
        if (parent != index_of.end()) {
            children[parent->second].push_back(i);
        } else {
            roots.push_back(i);
        }
    }
    std::vector<const Step*> ordered;
    ordered.reserve(stored.size());
    std::vector<bool> placed(stored.size(), false);
    // Reversed because the stack is popped from its back: with roots 0 and 3 the stack holds 3, 0
    // and step 0 comes out first.
    std::vector<size_t> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const size_t at = stack.back();
        stack.pop_back();
        if (placed[at]) continue;
        placed[at] = true;
        ordered.push_back(&stored[at]);
        // A child's whole branch comes out before its next sibling: if step 0 has children 1 and
        // 2, and 1 has child 3, the order is 0, 1, 3, 2.
        stack.insert(stack.end(), children[at].rbegin(), children[at].rend());
    }
    // No root leads to a loop or to the steps hanging from it, so the walk misses them; without
    // this pass they would vanish from the list.
    for (size_t i = 0; i < stored.size(); ++i)
        if (!placed[i]) ordered.push_back(&stored[i]);
    return ordered;
}

bool holds_any_step(const core::HistoryView& view) {
    return std::any_of(view.steps_by_path.begin(), view.steps_by_path.end(),
                       [](const auto& entry) { return !entry.second.empty(); });
}

// The total order of floats: negative NaNs first, then -inf … -0 < +0 … +inf, positive NaNs last.
int32_t total_order_key(float value) {
    // Among negative floats a larger bit pattern means a smaller value, so flipping the lower 31
    // bits restores their order: -0.0 is 0x80000000 and becomes -1, just below +0.0 at 0.
    // Comparing with `<` would break the sort's ordering rules as soon as a NaN appeared.
    const int32_t bits = std::bit_cast<int32_t>(value);
    return bits < 0 ? bits ^ 0x7fffffff : bits;
}

}  // namespace

std::vector<MapPath> paths(const core::HistoryView& view) {
    if (!holds_any_step(view)) return {};
    const std::vector<core::Path>& listed_paths = view.paths;
    const size_t count = listed_paths.size();

    // Where each step that a path forks from stands: its path and its place there.
    std::unordered_map<Ulid, std::pair<size_t, size_t>, UlidHash> place_of_step;
    // `count` is no valid path index, so it marks a fork step that has not been found on a path
    // yet.
    for (const core::Path& path : listed_paths)
        if (path.forked_from) place_of_step.emplace(*path.forked_from, std::pair{count, size_t{0}});
    std::vector<std::vector<const Step*>> ordered(count);
    for (size_t p = 0; p < count; ++p) {
        const auto stored = view.steps_by_path.find(listed_paths[p].id);
        if (stored == view.steps_by_path.end()) continue;
        ordered[p] = drawing_order(stored->second);
        for (size_t k = 0; k < ordered[p].size() && !place_of_step.empty(); ++k) {
            const auto place = place_of_step.find(ordered[p][k]->id);
            // The first place found wins, so a step held by two paths belongs to the one listed
            // earlier.
            if (place != place_of_step.end() && place->second.first == count)
                place->second = {p, k};
        }
    }
    std::vector<bool> listed(count);
    for (size_t p = 0; p < count; ++p)
        listed[p] = !ordered[p].empty() || listed_paths[p].id == view.current_path;

    // Each path's forks by where along it they began, then by the forking path's id.
    std::vector<std::vector<std::pair<size_t, size_t>>> forks(count);
    for (size_t p = 0; p < count; ++p) {
        if (!listed[p] || !listed_paths[p].forked_from) continue;
        const auto found = place_of_step.find(*listed_paths[p].forked_from);
        // A fork whose starting step stands on no path hangs from nothing here; the loop after the
        // walk still adds it to the list.
        if (found == place_of_step.end() || found->second.first == count) continue;
        forks[found->second.first].push_back({found->second.second, p});
    }
    for (auto& list : forks)
        std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return listed_paths[a.second].id < listed_paths[b.second].id;
        });

    std::vector<size_t> order;
    std::vector<bool> visited(count, false);
    // The root joins the order even when it has no steps and is not current, since the walk does
    // not ask `listed`.
    const auto root = std::find_if(listed_paths.begin(), listed_paths.end(),
                                   [](const core::Path& path) { return !path.forked_from; });
    if (root != listed_paths.end()) {
        std::vector<size_t> stack{static_cast<size_t>(root - listed_paths.begin())};
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            if (visited[at]) continue;
            visited[at] = true;
            order.push_back(at);
            // Pushed in reverse so that the earliest fork, with everything forked from it, is
            // drawn before the later ones.
            for (auto fork = forks[at].rbegin(); fork != forks[at].rend(); ++fork)
                stack.push_back(fork->second);
        }
    }
    // Picks up what the root does not reach: further paths that began from nothing, their forks,
    // and forks without a known origin.
    for (size_t p = 0; p < count; ++p)
        if (listed[p] && !visited[p]) order.push_back(p);

    std::vector<MapPath> result;
    result.reserve(order.size());
    for (const size_t p : order) {
        const core::Path& path = listed_paths[p];
        // Each path occurs at most once in `order`, so its step list can be moved out; the row is
        // the list's size before this entry is added.
        result.push_back(MapPath{path.forked_from, path.merged_into, path.id, std::move(ordered[p]),
                                 path.name, static_cast<uint32_t>(result.size()),
                                 !path.forked_from});
    }
    return result;
}

size_t path_count(const core::HistoryView& view) {
    return paths(view).size();
}

// `rows` lists path indices from the bottom row upwards and grows by insertion; the result is its
// inverse, indexed like `paths`.
std::vector<uint32_t> track_rows(const std::vector<MapPath>& paths,
                                 const StepPositions& positions) {
    // Every path that began from nothing gets a row of its own, the first lowest; each one's
    // forks are then inserted directly above it.
    std::vector<size_t> rows;
    struct Entry {
        size_t path;
        std::optional<float> fork_position;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].main) {
            rows.push_back(i);
            continue;
        }
        std::optional<float> fork_position;
        if (paths[i].forked_from) {
            const auto found = positions.find(*paths[i].forked_from);
            if (found != positions.end()) fork_position = found->second;
        }
        entries.push_back(Entry{i, fork_position});
    }
    const auto first_at = [&](size_t path) -> std::optional<core::UtcTime> {
        if (paths[path].steps.empty()) return std::nullopt;
        return paths[path].steps.front()->at;
    };
    // Forks are inserted from left to right, and each insertion pushes the earlier ones up. Forks
    // at x 10 and 50 from a path on row 0 both go in at row 1, so the one at 10 ends on row 2.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.fork_position.has_value() != b.fork_position.has_value())
            return a.fork_position.has_value();
        if (a.fork_position) {
            const int32_t key_a = total_order_key(*a.fork_position);
            const int32_t key_b = total_order_key(*b.fork_position);
            if (key_a != key_b) return key_a < key_b;
        }
        // The later first step first; a path without steps counts as the latest.
        const auto at_a = first_at(a.path);
        const auto at_b = first_at(b.path);
        // Two paths without steps compare as equal, and the stable sort then keeps their order in
        // the list.
        if (!at_a || !at_b) return !at_a && at_b;
        return *at_a > *at_b;
    });

    // The first path holding each fork step.
    std::unordered_map<Ulid, size_t, UlidHash> first_holder;
    // `paths.size()` marks a step whose holder is still to be found; seeding every placed fork
    // here is what lets the later `at` succeed.
    for (const Entry& entry : entries)
        if (entry.fork_position) first_holder.emplace(*paths[entry.path].forked_from, paths.size());
    for (size_t i = 0; i < paths.size() && !first_holder.empty(); ++i) {
        for (const Step* step : paths[i].steps) {
            const auto holder = first_holder.find(step->id);
            if (holder != first_holder.end() && holder->second == paths.size()) holder->second = i;
        }
    }
    for (const Entry& entry : entries) {
        if (!entry.fork_position) {
            rows.push_back(entry.path);
            continue;
        }
        const size_t parent = first_holder.at(*paths[entry.path].forked_from);
        const auto parent_row = std::find(rows.begin(), rows.end(), parent);
        // A fork goes on top when no path holds its step or the holder has no row yet.
        rows.insert(parent_row == rows.end() ? rows.end() : parent_row + 1, entry.path);
    }

    std::vector<uint32_t> result(paths.size(), 0);
    // Inverts the list: `rows` 0, 2, 3, 1 gives the result 0, 3, 1, 2.
    for (size_t row = 0; row < rows.size(); ++row)
        result[rows[row]] = static_cast<uint32_t>(row);
    return result;
}

}  // namespace penloft::shared::history_map
