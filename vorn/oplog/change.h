// Change: one change of the op log, a run of ops of one peer with consecutive counters and
// lamports, committed together. Plain value; copies share the deps table and the message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/op.h"
#include "vorn/common/version.h"

namespace vorn {

struct Change {
    ID id;                // of the first op
    Lamport lamport = 0;  // of the first op; op k has lamport + k
    Frontiers deps;
    int64_t timestamp = 0;  // seconds; 0 when times are not recorded
    std::shared_ptr<const std::string> message;
    std::vector<Op> ops;

    // Counters [id.counter, id.counter + atom_len()); 0 without ops.
    uint64_t atom_len() const;
    Counter ctr_end() const { return id.counter + static_cast<Counter>(atom_len()); }
    Lamport lamport_end() const { return lamport + static_cast<Lamport>(atom_len()); }
    ID id_last() const { return {id.peer, ctr_end() - 1}; }
    // As id_last, kept within the counter's range for a damaged change that runs past it.
    ID id_last_clamped() const;

    // The encoded size guess that decides how changes fill a block: 4 per dep (at least 4)
    // plus the ops' own estimates.
    uint64_t estimated_size() const;

    // The atoms [from, to) as a change of their own: it depends on the atom before `from`
    // (or on this change's deps when from is 0). from < to <= atom_len(), else fatal.
    Change slice(uint64_t from, uint64_t to) const;

    // Whether `next` may be folded into this change: same peer, continuing counters, a single
    // dep on its own peer, within `interval` seconds, and the same commit message.
    bool can_merge(const Change& next, int64_t interval) const;

    bool operator==(const Change& other) const;
};

}  // namespace vorn
