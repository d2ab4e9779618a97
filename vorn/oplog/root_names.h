// RootNameIndex: the names of the root containers that a change store's history uses, so that
// an import can ask whether a name already occurs. Built on the first question and kept up to
// date by insertion; it gives up (and answers every question with true, the safe answer) when
// its names pass a byte budget or a stored block cannot be read. Guarded by the change store.
#pragma once

#include <cstdint>

#include "vorn/common/container_id.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

class RootNameIndex {
public:
    // The sum of the recorded names' byte lengths may not pass this.
    static constexpr uint64_t kBudget = 0x40000;

    enum class State : uint8_t { NotBuilt, Built, GivenUp };

    State state() const { return state_; }
    bool is_built() const { return state_ == State::Built; }

    // Starts an empty built index.
    void start_build();
    void give_up();
    void reset();

    // Records the container's name when it needs a record: normal containers and mergeable
    // children never do. False when the name would pass the budget (nothing is recorded).
    bool note(const ContainerID& container);
    // Whether one of the names is recorded. Only for a built index.
    bool contains_any(const HashSet<InternalString>& names) const;

private:
    State state_ = State::NotBuilt;
    uint64_t total_ = 0;
    HashSet<InternalString> names_;
};

// A root name of the reserved mergeable-child form whose body parses.
bool is_mergeable_child_name(std::string_view name);

}  // namespace vorn
