/*
 * Walks the step kinds by number, 0 to 30 without 25, to check that names and values map onto each
 * other one to one, that near misses of a name do not parse, and that 22 to 24 alone count as
 * keystrokes.
 */
#include <gtest/gtest.h>

#include "penloft/core/history/step_kind.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

TEST(StepKind, EveryNameParsesToItsValueAndBack) {
    size_t kinds = 0;
    for (uint8_t value = 0; value <= 30; ++value) {
        // The range holds 31 values, so leaving out 25 gives the 30 counted below.
        if (value == 25) continue;
        const auto kind = static_cast<StepKind>(value);
        EXPECT_EQ(parse_step_kind(step_kind_name(kind)), kind) << int(value);
        ++kinds;
    }
    EXPECT_EQ(kinds, 30u);
    EXPECT_EQ(parse_step_kind("take-labelled"), StepKind::TakeLabelled);
    EXPECT_EQ(step_kind_name(StepKind::LineBreak), "line-break");
}

TEST(StepKind, OnlyExactNamesParse) {
    for (std::string_view text : {"", "Typing", "typing\n", " typing", "typin", "line break",
                                  "take-labelledx", "abc"}) {
        EXPECT_FALSE(parse_step_kind(text)) << text;
    }
}

TEST(StepKind, OnlyTheThreeKeystrokeKindsMerge) {
    for (uint8_t value = 0; value <= 30; ++value) {
        if (value == 25) continue;
        EXPECT_EQ(is_keystroke(static_cast<StepKind>(value)), value >= 22 && value <= 24);
    }
}

}  // namespace
}  // namespace penloft::core
