// Histories built by hand for tests: step n has the id hid(n), whose millisecond is n, and is
// made at second n; versions are single heads of one peer, so that tests name them by counter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doc_builders.h"
#include "penloft/core/history/history.h"

namespace penloft::core::test {

inline Ulid hid(uint64_t n) {
    return Ulid{n << 16, n};
}

inline vorn::Frontiers head(int32_t counter, vorn::PeerID peer = 1) {
    return vorn::Frontiers(vorn::ID{peer, counter});
}

// Step n on path id(path) after step `parent`, at version head(n).
inline Step step(uint64_t n, uint64_t path, std::optional<uint64_t> parent) {
    Step made;
    made.id = hid(n);
    made.kind = StepKind::Typing;
    made.at = UtcTime{static_cast<int64_t>(n), 0};
    made.path = id(path);
    if (parent) made.parent = hid(*parent);
    made.version = head(static_cast<int32_t>(n));
    return made;
}

inline Step marked(Step made, std::optional<std::string> name = std::nullopt) {
    made.checkpoint = Checkpoint{std::move(name), std::nullopt, false};
    return made;
}

// Path id(n) begun after step `forked_from`.
inline Path path(uint64_t n, std::optional<uint64_t> forked_from = std::nullopt,
                 std::optional<std::string> name = std::nullopt) {
    Path made{id(n), std::move(name), std::nullopt, std::nullopt, std::nullopt};
    if (forked_from) made.forked_from = hid(*forked_from);
    return made;
}

inline History history(std::vector<Step> steps, std::vector<Path> paths,
                       std::optional<uint64_t> current = std::nullopt) {
    return History::from_stored_parts(current ? std::optional(id(*current)) : std::nullopt,
                                      std::nullopt, std::move(steps), std::move(paths));
}

// The small numbers of steps' ids.
inline std::vector<uint64_t> numbers(const std::vector<Step>& steps) {
    std::vector<uint64_t> found;
    for (const Step& made : steps)
        found.push_back(made.id.lo);
    return found;
}

}  // namespace penloft::core::test
