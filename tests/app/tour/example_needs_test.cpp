// The example documents the scripted run opens hold what its steps rely on, and a document
// that lacks one of those things is told by the need it misses.
#include "penloft/app/tour/example_needs.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "penloft/shared/fixture/samples.h"
#include "tests/data_folder.h"

namespace PENLOFT_FILE_LOCAL {

namespace examples = penloft::app::tour::examples;
namespace fs = std::filesystem;

// Tests the functions that list what an example document lacks; each answers with a vector of
// sentences that is empty when nothing is missing. This reader climbs two folders up from the test
// data to find an example, parses it, and hands back an empty optional when parsing fails. The
// first test puts the real examples through the functions, and the others use documents built in
// code. Whole vectors are compared, so the order and wording of the needs count too.
std::optional<penloft::core::file::Loaded> read_example(std::string_view name) {
    const fs::path path =
        test_data_folder() / ".." / ".." / "penloft" / "app" / "tour" / "examples" / name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    auto loaded = penloft::core::file::read_json(text.str());
    EXPECT_TRUE(loaded.has_value()) << path;
    // EXPECT_TRUE records a failure and carries on, so a failed parse still gets here and must not
    // be dereferenced.
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
}

TEST(ExampleNeeds, TheExamplesMeetEveryNeed) {
    const auto orchard = read_example("orchard.penloft.json");
    const auto frost = read_example("first-frost.penloft.json");
    // Both results are dereferenced below, so this must stop the test rather than only record the
    // failure.
    ASSERT_TRUE(orchard && frost);
    EXPECT_EQ(examples::orchard_unmet(orchard->document), std::vector<std::string>{});
    EXPECT_EQ(examples::first_frost_unmet(*frost), std::vector<std::string>{});
}

TEST(ExampleNeeds, ADocumentWithoutTheOrchardsForksMissesThem) {
    const auto unmet = examples::orchard_unmet(penloft::shared::fixture::frost_list());
    EXPECT_EQ(unmet, (std::vector<std::string>{
                         "\"give or take\" is shown by a fork of two takes or more, inside the "
                         "take in use of a fork that shows \"Each one ended\"",
                         "a third fork besides those two, the last of them, of exactly three takes",
                         "a fork of exactly two takes",
                         "a fork with an unnamed take it is not showing",
                         "\"the burn pile\" is shown", "\"still there\" is shown by a fork"}));
}

TEST(ExampleNeeds, AFirstFrostWithAHistoryIsNotTheExample) {
    penloft::core::file::Loaded frost{.document = penloft::shared::fixture::frost_list(),
                                      .ids = {},
                                      .starred = {},
                                      .history = std::nullopt};
    EXPECT_EQ(examples::first_frost_unmet(frost), std::vector<std::string>{});
    // The document stays the same and only a history with one checkpoint is added, so the single
    // need reported comes from the history, even with no current checkpoint set.
    frost.history = penloft::core::file::LoadedHistory{
        .current = std::nullopt,
        .checkpoints = {penloft::core::file::LoadedCheckpoint{
            .id = {}, .parent = {}, .at = {}, .name = {}, .excerpt = {}, .auto_made = false,
            .state = penloft::shared::fixture::frost_list()}}};
    EXPECT_EQ(examples::first_frost_unmet(frost),
              std::vector<std::string>{"a penloft with no history"});
}

}  // namespace PENLOFT_FILE_LOCAL
