/*
 * Collects the diff batches of a recording session and folds them into events. While recording is
 * on, record queues batches, close composes the queued ones per container into one StateEvent, and
 * take_events closes what is queued and moves the events out. Because record checks only the
 * trigger, needs_close has to be asked, and close called, before a batch of another origin is
 * recorded. The start version links the events: each close sets it to the version where the event
 * ended.
 */
#include "vorn/state/doc/event_recorder.h"

#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/key_hasher.h"
#include "vorn/oplog/log.h"

namespace vorn {

// Steps are gathered from the container up to its root and then reversed. A list under key "l" of
// root map "m" is pushed as l, m and returned as m, l.
std::optional<std::vector<PathStep>> container_path(SharedArena& arena, ContainerIdx idx,
                                                    const ChildPositionFn& child_position) {
    std::vector<PathStep> path;
    ContainerIdx current = idx;
    while (true) {
        std::optional<ContainerID> id = arena.idx_to_id(current);
        if (!id) fatal("called `Option::unwrap()` on a `None` value");
        if (std::optional<ContainerIdx> parent = arena.get_parent(current)) {
            // The parent is asked before the push below, which moves the id away.
            std::optional<ChildKey> key = child_position(*parent, *id);
            if (!key) {
                // Ordinary: the child left its parent after its diffs were recorded.
                log_info(kStateLogTarget, "Missing in parent's children");
                return std::nullopt;
            }
            path.push_back(PathStep{std::move(*id), std::move(*key)});
            current = *parent;
            continue;
        }
        // A normal container without a parent is deleted, a mergeable one inactive.
        if (id->is_normal() || id->is_mergeable()) return std::nullopt;
        // The name is read into the key first, since the next line moves the id into the step.
        ChildKey key = ChildKey::map_key(id->name());
        path.push_back(PathStep{std::move(*id), std::move(key)});
        break;
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void EventRecorder::start(const Frontiers& at) {
    // A repeated start must not move the start version, or batches already recorded would lie
    // before the event's from.
    if (recording_) return;
    recording_ = true;
    batch_start_version_ = at;
}

void EventRecorder::stop() {
    recording_ = false;
    recorded_diffs_.clear();
    pending_events_.clear();
    batch_start_version_.reset();
}

void EventRecorder::reset() {
    recorded_diffs_.clear();
    pending_events_.clear();
    batch_start_version_.reset();
    // While recording is on a start version must be present, because close treats its absence as
    // fatal.
    if (recording_) batch_start_version_ = Frontiers();
}

void EventRecorder::record(DiffBatch batch) {
    // A batch without container diffs leaves no trace, so its new version does not advance the
    // start of the next event.
    if (!recording_ || batch.container_diffs.empty()) return;
    if (!recorded_diffs_.empty() && recorded_diffs_.back().trigger != batch.trigger)
        fatal("should call pre_txn before record_diff");
    recorded_diffs_.push_back(std::move(batch));
}

bool EventRecorder::needs_close(std::string_view origin, EventTrigger trigger) const {
    if (!recording_ || recorded_diffs_.empty()) return false;
    // Comparing with the last batch is enough for the trigger, as record keeps it equal across the
    // queue.
    const DiffBatch& last = recorded_diffs_.back();
    return last.origin.as_str() != origin || last.trigger != trigger;
}

namespace {

struct PendingChange {
    ContainerIdx idx;
    ResolvedDiff diff;
    std::vector<PathStep> path;
};

// Moves the diff out of the payload, so each payload can be taken once.
ResolvedDiff take_resolved(DiffPayload& payload) {
    ResolvedDiff* diff = std::get_if<ResolvedDiff>(&payload);
    if (!diff) fatal("a recorded diff is not in resolved form");
    return std::move(*diff);
}

// Roots first at each depth, then normal containers by counter; the peer takes no part.
int32_t id_sort_key(const ContainerID& id) {
    // Counter 0 gives 1, which keeps it behind the roots' 0. The addition is unsigned to avoid
    // signed overflow.
    return id.is_root() ? 0 : int32_t(uint32_t(id.counter()) + 1);
}

}  // namespace

void EventRecorder::close(const PathOfFn& path_of, const SharedArena& arena) {
    if (recorded_diffs_.empty()) return;
    std::vector<DiffBatch> batches = std::exchange(recorded_diffs_, {});
    std::optional<Frontiers> from = std::exchange(batch_start_version_, std::nullopt);
    if (!from) fatal("called `Option::unwrap()` on a `None` value");
    // The next event begins where this one ends: batches ending at v2 and v3, recorded from v1,
    // give an event from v1 to v3, and the next starts at v3.
    batch_start_version_ = batches.back().new_version;

    StateEvent event;
    event.origin = batches.front().origin;
    event.trigger = batches.front().trigger;
    event.from = std::move(*from);
    event.to = batches.back().new_version;

    // In order of first appearance, so that equal sort keys keep a stable order.
    std::vector<PendingChange> changes;
    // Holds positions in changes rather than pointers, which would dangle when the vector grows.
    HashMap<ContainerIdx, size_t> slot_of;
    for (DiffBatch& batch : batches) {
        for (CalcContainerDiff& entry : batch.container_diffs) {
            ResolvedDiff diff = take_resolved(entry.diff);
            if (auto at = slot_of.find(entry.idx); at != slot_of.end()) {
                // Batches are walked in recording order, so the later diff is composed onto the
                // earlier one.
                compose(changes[at->second].diff, std::move(diff));
                continue;
            }
            std::optional<std::vector<PathStep>> path = path_of(entry.idx);
            // A container without a path gets no slot, so a later batch that touches it asks for
            // the path again.
            if (!path) continue;
            slot_of.emplace(entry.idx, changes.size());
            changes.push_back(PendingChange{entry.idx, std::move(diff), std::move(*path)});
        }
    }
    batches.clear();

    event.changes.reserve(changes.size());
    for (PendingChange& change : changes) {
        std::optional<ContainerID> id = arena.idx_to_id(change.idx);
        if (!id) fatal("called `Option::unwrap()` on a `None` value");
        // Read before the id is moved into the change.
        const bool unknown = id->container_type().is_unknown();
        event.changes.push_back(ContainerChange{std::move(*id), std::move(change.diff),
                                                std::move(change.path), change.idx, unknown});
    }
    // A parent's path is shorter than its child's, so parents come first. Among paths of equal
    // length, counters 7 and 3 come out as 3, 7.
    std::stable_sort(event.changes.begin(), event.changes.end(),
                     [](const ContainerChange& a, const ContainerChange& b) {
                         if (a.path.size() != b.path.size()) return a.path.size() < b.path.size();
                         return id_sort_key(a.container) < id_sort_key(b.container);
                     });
    pending_events_.push_back(std::move(event));
}

std::vector<StateEvent> EventRecorder::take_events(const PathOfFn& path_of,
                                                   const SharedArena& arena) {
    if (!recording_) return {};
    // Closing first makes the batches still queued the last event returned.
    close(path_of, arena);
    return std::exchange(pending_events_, {});
}

}  // namespace vorn
