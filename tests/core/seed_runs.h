// Runs a property over the suite's fixed seeds, or over "first count" from an environment
// variable, so that a long run by hand is one command.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "penloft/core/model/clock.h"

namespace penloft::core::test {

// `run_seed(seed)` answers the fault a seed found, none when it held. The ids that documents
// make during a run are drawn from the seed too, so that a seed fails the same way every time.
template <class RunSeed>
void expect_seeds_hold(const char* variable, uint32_t count, RunSeed run_seed) {
    uint32_t first = 0;
    if (const char* env = std::getenv(variable)) std::istringstream(env) >> first >> count;
    int faults = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        const clock::SeededIds ids(seed);
        if (const std::optional<std::string> fault = run_seed(seed)) {
            ++faults;
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
        }
    }
    EXPECT_EQ(faults, 0) << "of " << count << " seeds";
}

}  // namespace penloft::core::test
