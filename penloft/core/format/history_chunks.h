// The history's chunks of the binary document file: "Path" holds the paths, "Step" the steps
// column by column. Pure functions, any thread.
//
//   Path:  P | P path ids (16 bytes) | R | R records: name (optional string), forked_from and
//          merged_into as path-form refs, named_at (0, or 1 and a time based on 0)
//   Step:  N | K, K peers (8 bytes LE) | M, M kind names (str) | twelve columns, each a block:
//           1 id times       zigzag of the id's millisecond minus the previous step's
//           2 id randomness  the id's low 10 bytes
//           3 parents        step-form ref
//           4 merged         step-form ref
//           5 paths          position in the path id list
//           6 versions       count; per ID (ascending): peer position, zigzag of the counter
//                            minus this peer's counter last written here (0 at first)
//           7 times          `at` based on the id's millisecond
//           8 kinds          position in the kind table
//           9 flags          bit 0 checkpoint, 1 auto, 2 name, 3 named_at
//          10 names          str, for flag bit 2 only
//          11 named times    based on `at` in whole milliseconds, for flag bit 3 only
//          12 inline ids     16 bytes per ref of form 1 in columns 3 and 4
//
// A path-form ref is 0 (none), 1 and 16 bytes, or the step at position t - 2. A step-form ref
// is 0 (none), 1 (the next id of column 12), or t >= 2: the step zigzag(t - 2) places before.
#pragma once

#include <optional>

#include "penloft/core/format/codec.h"
#include "penloft/core/history/history.h"

namespace penloft::core::format {

namespace reason {
inline constexpr Reason more_records_than_ids = "there are more path records than path ids";
inline constexpr Reason step_time_not_ulid = "a step's time is not a ULID's";
inline constexpr Reason step_names_unlisted_step = "a step names a step that is not in the list";
inline constexpr Reason step_on_unlisted_path = "a step is on a path that is not listed";
inline constexpr Reason version_names_unlisted_peer = "a version names a peer that is not listed";
inline constexpr Reason kind_not_listed = "a step's kind is not listed";
inline constexpr Reason path_names_unlisted_step = "a path names a step that is not in the list";
}  // namespace reason

struct HistoryPayloads {
    Bytes path;
    Bytes step;
};

// Every step's path is one of the history's paths, as the history guarantees.
HistoryPayloads write_history(const History& history);

// The history the two payloads hold, with the current path and detached version of "Head".
Decoded<History> read_history(ByteSpan step_payload, ByteSpan path_payload,
                              std::optional<Ulid> current_path,
                              std::optional<vorn::Frontiers> detached_version);

}  // namespace penloft::core::format
