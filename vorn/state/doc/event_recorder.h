// EventRecorder: the document state's recorder of events. While recording is on it keeps the
// batches that the state applied or that transactions committed, all with one origin and one
// trigger, and closes them into a StateEvent when the next batch differs or a reader takes the
// events. Used only by the thread that holds the document state's lock.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/version.h"
#include "vorn/state/diff.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

inline constexpr std::string_view kStateLogTarget = "vorn_internal::state";

// Where the parent's current state holds the child, or none.
using ChildPositionFn =
    std::function<std::optional<ChildKey>(ContainerIdx parent, const ContainerID& child)>;
// A container's path from its root, or none when a link is missing.
using PathOfFn = std::function<std::optional<std::vector<PathStep>>(ContainerIdx idx)>;

// Climbs the arena's parent links from `idx`, asking each parent where it holds the child;
// none (with a warning when a parent no longer holds its child) when the climb stops short of
// a plain root. An index the arena never issued is a fatal error.
std::optional<std::vector<PathStep>> container_path(SharedArena& arena, ContainerIdx idx,
                                                    const ChildPositionFn& child_position);

class EventRecorder {
public:
    bool recording() const { return recording_; }
    // Turns recording on with the next event starting at `at`; nothing when it is on already.
    void start(const Frontiers& at);
    // Turns recording off, dropping what was recorded and not taken: for batches whose events
    // nobody reads, which then skip the resolved form they would be recorded in.
    void stop();
    // Discards what was recorded and not taken; recording stays as it was, and when it is on
    // the next event starts at the empty version.
    void reset();

    const std::optional<Frontiers>& batch_start_version() const { return batch_start_version_; }
    const std::vector<DiffBatch>& recorded_diffs() const { return recorded_diffs_; }
    const std::vector<StateEvent>& pending_events() const { return pending_events_; }

    // Keeps the batch when recording is on and it changes some container. Its container
    // diffs must be in resolved form; a trigger other than the recorded batches' is the fatal
    // error "should call pre_txn before record_diff".
    void record(DiffBatch batch);
    // Whether a batch of this origin and trigger must start a new event.
    bool needs_close(std::string_view origin, EventTrigger trigger) const;
    // Turns the recorded batches into one event appended to the pending events; nothing when
    // none is recorded. Containers without a path are left out of the event.
    void close(const PathOfFn& path_of, const SharedArena& arena);
    // What an event reader receives: with recording on, the recorded batches are closed first
    // and every pending event is moved out; with it off, nothing.
    std::vector<StateEvent> take_events(const PathOfFn& path_of, const SharedArena& arena);

private:
    std::optional<Frontiers> batch_start_version_;
    std::vector<DiffBatch> recorded_diffs_;
    std::vector<StateEvent> pending_events_;
    bool recording_ = false;
};

}  // namespace vorn
