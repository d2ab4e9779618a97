/*
 * Compares the version numbering and the walk with a plain enumeration over random documents. For
 * each seed, run_seed builds a document, lists its versions by number, checks that number and
 * choices lead back to each other, and keeps the numbers that avoid a random set of takes.
 * count_without and Walk must then agree with that list. A returned text describes the first
 * disagreement, and nullopt means that none was found. A failing seed can be run again alone
 * through the environment variable.
 */
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/history/versions_walk.h"
#include "random_documents.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Gathers the takes at any depth, a take before the ones nested inside it. Nodes without children
// return a null pointer and end the descent.
void collect_takes(const DocNode& node, std::vector<Ulid>& takes) {
    const auto* children = node.children();
    if (!children) return;
    for (const DocNode& child : *children) {
        if (node.get<AltNode>()) takes.push_back(child.id());
        collect_takes(child, takes);
    }
}

// Every version of a random document against the numbering: the walk yields exactly the
// versions whose choices use no left-out take, in rising order, each number and choice of
// takes agreeing both ways.
std::optional<std::string> run_seed(uint32_t seed, uint32_t& with_choices) {
    test::RandomDocuments random(seed);
    const Document doc = random.make(1 + random.below(6));
    const auto shaped = versions::shape(doc.root);
    if (!shaped) return "shaping failed: " + shaped.error().message();
    // Large documents are skipped, since each version is enumerated below. The limit also keeps
    // the big integer small enough for get_ui. A skipped seed counts as passed but not towards
    // with_choices.
    if (shaped->count > 4096) return std::nullopt;
    const unsigned long count = shaped->count.get_ui();
    if (count > 1) ++with_choices;

    std::vector<Ulid> takes;
    collect_takes(doc.root, takes);
    UlidSet left_out;
    for (const Ulid& take : takes)
        if (random.chance(4)) left_out.insert(take);

    std::vector<unsigned long> expected;
    for (unsigned long n = 0; n < count; ++n) {
        const auto configuration = versions::configuration_of(*shaped, n);
        if (!configuration) return "no configuration for " + std::to_string(n);
        if (versions::number_of(*shaped, *configuration) != n)
            return "version " + std::to_string(n) + " numbers differently";
        // A configuration names the alts that the version reaches, so a left-out take in an
        // unreached branch does not exclude it.
        bool uses_left_out = false;
        for (const auto& [alt, take] : *configuration)
            uses_left_out |= left_out.contains(take);
        if (!uses_left_out) expected.push_back(n);
    }
    // Numbers run from 0 to count - 1, so count itself is the first that must be refused.
    if (versions::configuration_of(*shaped, count)) return "a version past the count";
    if (versions::count_without(*shaped, left_out) != expected.size())
        return "count_without disagrees with the versions";

    std::vector<unsigned long> walked;
    versions::Walk walk(*shaped, left_out);
    while (auto version = walk.next()) {
        walked.push_back(version->first.get_ui());
        // The walk builds its choices on its own, so they are compared with those computed
        // directly from the number.
        if (versions::configuration_of(*shaped, version->first) != version->second)
            return "the walk's choices differ at " + version->first.get_str();
    }
    if (walked != expected) return "the walk yields other versions";
    return std::nullopt;
}

TEST(VersionsRandom, WalksAndNumbersAgreeWithEveryVersion) {
    uint32_t first = 0;
    uint32_t count = 30;
    // The variable holds the first seed and the count: "100 500" runs seeds 100 to 599. A lone
    // first number leaves the count at 30.
    if (const char* env = std::getenv("PENLOFT_VERSIONS_SEEDS"))
        std::istringstream(env) >> first >> count;
    int faults = 0;
    uint32_t with_choices = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (const auto fault = run_seed(seed, with_choices)) {
            ++faults;
            // Does not stop the loop, so one run reports each failing seed.
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
        }
    }
    EXPECT_EQ(faults, 0) << "of " << count << " seeds";
    // The property says little about documents without choice points.
    EXPECT_GT(with_choices, count / 4);
}

}  // namespace
}  // namespace penloft::core
