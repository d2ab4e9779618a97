// The readers of the tally's "days" and "cohorts": what they take, what they refuse, and which
// of two repeated keys wins.
#include <gtest/gtest.h>

#include "penloft/app/telemetry/tally_readers.h"

namespace penloft::app::telemetry {
namespace PENLOFT_FILE_LOCAL {

core::format::JsonValue json(std::string_view text) {
    return core::format::parse_json(text, core::format::RepeatedKeys::Kept).value();
}

TEST(TallyReaders, DaysTakeAnyKeyAndWholeCountsUpToTheLargest) {
    using Days = std::vector<std::pair<std::string, DayCounts>>;
    EXPECT_EQ(read_days(json("{}")), Days{});
    EXPECT_EQ(read_days(json(R"({"not a date": {"a": 0}})")), (Days{{"not a date", {{"a", 0}}}}));
    EXPECT_EQ(read_days(json(R"({"d": {"a": 18446744073709551615}})")),
              (Days{{"d", {{"a", 18446744073709551615ULL}}}}));
    // A repeated day keeps its later counts whole; a repeated event its later count.
    EXPECT_EQ(read_days(json(R"({"d": {"a": 1, "b": 2}, "e": {}, "d": {"c": 3, "c": 4}})")),
              (Days{{"d", {{"c", 4}}}, {"e", {}}}));
    for (const char* refused : {R"({"d": {"a": 18446744073709551616}})", R"({"d": {"a": -1}})",
                                R"({"d": {"a": 1.5}})", R"({"d": {"a": 1e2}})", R"({"d": {"a": "1"}})",
                                R"({"d": {"a": null}})", R"({"d": []})", R"([])", R"("days")"}) {
        EXPECT_FALSE(read_days(json(refused))) << refused;
    }
}

TEST(TallyReaders, CohortsTakeUuidStringsAndTheLaterOfARepeatedKey) {
    const auto read = read_cohorts(json(R"({"2026-12": "0b2e3c1e-8a34-4cf0-9d8c-7f0f0b0e2f11",
                                           "2026-12": "1b2e3c1e-8a34-4cf0-9d8c-7f0f0b0e2f11"})"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(updates::to_string(read->at("2026-12")), "1b2e3c1e-8a34-4cf0-9d8c-7f0f0b0e2f11");
    EXPECT_EQ(read_cohorts(json("{}")).value().size(), 0u);
    for (const char* refused : {R"({"m": "not a uuid"})", R"({"m": 7})", R"({"m": null})", R"([])"})
        EXPECT_FALSE(read_cohorts(json(refused))) << refused;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::telemetry
