// History: a document's steps on paths with their checkpoints, the version the engine document
// was last checked out at for editing, and an index of the steps by the millisecond of their
// ids. It only grows: steps, paths and checkpoints are added, never removed. Owned by one
// session or document window; main thread only, no lock.
// Steps are also indexed by id and, per path, by which of them no step on the path follows, so
// that finding a step or a path's head costs per step looked at, not per step in the history.
//
// Invariants, set up by the assembly (assembly.h) and kept by every operation: step ids and
// path ids are unique; every step's path and the current path are listed; a trunk (a path
// begun after no step) exists; the index lists exactly the positions of the steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "penloft/core/history/errors.h"
#include "penloft/core/history/step.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"

namespace penloft::core {

class History;
struct StoredHistory;
struct LegacyCheckpoints;

namespace checkpoint {
std::expected<History, LegacyCheckpoints> read_legacy(StoredHistory parts);
}  // namespace checkpoint

template <class T>
using HistoryResult = std::expected<T, HistoryError>;

// What going to a step did: the target as it now is and, when the version being left had to
// be marked, that step.
struct GoneToStep {
    Step target;
    std::optional<Step> left;
};

class History {
public:
    // An empty history on a fresh trunk.
    static History create();
    // Parts read from a binary document file, assembled without the legacy refusal.
    static History from_stored_parts(std::optional<Ulid> current_path,
                                     std::optional<vorn::Frontiers> detached_version,
                                     std::vector<Step> steps, std::vector<Path> paths);

    const Ulid& current_path() const { return current_path_; }
    // In the order appended or inserted, which is not by time.
    const std::vector<Step>& steps() const { return steps_; }
    const std::vector<Path>& paths() const { return paths_; }
    // Where the engine document stood, checked out away from its latest version, when the
    // history was last brought up to date; none while it follows its latest version.
    const std::optional<vorn::Frontiers>& detached_version() const { return detached_version_; }
    void set_detached_version(std::optional<vorn::Frontiers> version) {
        detached_version_ = std::move(version);
    }

    // --- Queries ---
    const Step* find_step(const Ulid& id) const;
    // For naming its checkpoint or moving its version; the id must stay as it is.
    Step* find_step(const Ulid& id);
    const Path* find_path(const Ulid& id) const;
    // The last step whose version equals `version`.
    std::optional<size_t> step_at_version(const vorn::Frontiers& version) const;
    // The newest step of the path that no step on the path follows.
    std::optional<size_t> path_head(const Ulid& path) const;
    // The step the document is at.
    const Step* current_step() const;
    std::vector<Step> steps_on_path(const Ulid& path) const;
    std::vector<Step> checkpoint_steps() const;
    std::vector<Step> steps_at_millisecond(uint64_t millisecond) const;

    // --- Growth ---
    void append_step(Step step);
    // `position` at most the number of steps (fatal otherwise).
    Ulid insert_step(size_t position, Step step);
    // A step for the engine document's present version, marked with a checkpoint: the step
    // when it had to be marked, none when it already was.
    std::optional<Step> ensure_step(const vorn::VornDoc& engine);
    // Folds in another copy of this document's history; the current path and the detached
    // version stay.
    void merge(const History& other);

    // --- Moves (moves.cpp) ---
    // Puts the engine at the step's version, continuing its path when the step ends it and
    // beginning a new path after it otherwise; the version left gets a checkpoint.
    HistoryResult<GoneToStep> go_to_step(const vorn::VornDoc& engine, const Ulid& step);
    // The same for a version selection: the version left is not marked and an empty path just
    // begun is no refusal.
    HistoryResult<void> move_to_step(const vorn::VornDoc& engine, const Ulid& step);
    HistoryResult<void> check_out_step(const vorn::VornDoc& engine, const Step& step);
    // A checkpoint at `version`: the step of that version named, or a new unnamed step put
    // right after its parent (by default the current step).
    Step add_checkpoint(const vorn::Frontiers& version, std::optional<Ulid> parent,
                        std::optional<std::string> name);
    // Names are compared byte for byte; two paths never share one.
    HistoryResult<void> name_path(const Ulid& path, std::string name);

private:
    friend std::expected<History, LegacyCheckpoints> checkpoint::read_legacy(StoredHistory);
    History(Ulid current_path, std::vector<Step> steps, std::vector<Path> paths,
            std::optional<vorn::Frontiers> detached_version);

    void rebuild_index();
    void index_step(size_t position);
    void begin_path_after(const Ulid& step);

    // What a path's head is picked from.
    struct PathEnds {
        // The parents of the path's steps.
        std::unordered_set<Ulid, UlidHash> followed;
        // The path's steps that are not among `followed`.
        std::unordered_set<Ulid, UlidHash> unfollowed;
    };

    Ulid current_path_;
    std::vector<Step> steps_;
    std::vector<Path> paths_;
    std::optional<vorn::Frontiers> detached_version_;
    std::map<uint64_t, std::vector<size_t>> step_index_;
    std::unordered_map<Ulid, size_t, UlidHash> position_of_;
    std::unordered_map<Ulid, PathEnds, UlidHash> path_ends_;
};

}  // namespace penloft::core
