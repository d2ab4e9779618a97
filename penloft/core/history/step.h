// Step, Checkpoint and Path: the records of a document's history. A step names the engine
// version an edit or a history event left the document at; it lies on a path (a branch) and can
// carry a checkpoint, the mark the writer navigates by. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "penloft/core/history/step_kind.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/model/utc_time.h"
#include "vorn/common/version.h"

namespace penloft::core {

struct Checkpoint {
    std::optional<std::string> name;
    // When the name was last set.
    std::optional<UtcTime> named_at;
    // Made by the system rather than by the writer naming a step; naming later keeps it.
    bool automatic = false;
    bool operator==(const Checkpoint&) const = default;
};

struct Step {
    Ulid id;
    StepKind kind = StepKind::Unnamed;
    UtcTime at;
    Ulid path;
    // None for a history's first step and for one made while the history had no current step.
    std::optional<Ulid> parent;
    // The version the document stood at after the step.
    vorn::Frontiers version;
    std::optional<Checkpoint> checkpoint;
    // Set by no operation: read from a file, kept and written back.
    std::optional<Ulid> merged;

    // A fresh id and the present time; no checkpoint.
    static Step create(StepKind kind, vorn::Frontiers version, std::optional<Ulid> parent,
                       Ulid path);
    // With a name: a checkpoint named now. Without one on an unmarked step: an automatic,
    // unnamed checkpoint. On a marked step the name is replaced (or cleared) and stamped now.
    void set_checkpoint_name(std::optional<std::string> name);

    bool operator==(const Step&) const = default;
};

struct Path {
    Ulid id;
    std::optional<std::string> name;
    // The step the path begins after; none for the trunk.
    std::optional<Ulid> forked_from;
    // Set by no operation: read from a file, kept and written back.
    std::optional<Ulid> merged_into;
    std::optional<UtcTime> named_at;
    bool operator==(const Path&) const = default;
};

// The top 48 bits of a ULID: the millisecond it was made at.
inline uint64_t millisecond_of(const Ulid& id) {
    return id.hi >> 16;
}

}  // namespace penloft::core
