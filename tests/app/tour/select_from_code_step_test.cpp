// How the step through the code sheet writes a history step's id: all 128 bits in decimal.
#include <gtest/gtest.h>

#include "penloft/app/tour/steps/select_from_code.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::app::tour::select_from_code::step_id_text;
using penloft::core::Ulid;

TEST(SelectFromCodeStep, WritesAStepIdInDecimalOverAllItsBits) {
    struct Case {
        Ulid id;
        const char* text;
    };
    const Case cases[] = {
        {Ulid{0, 0}, "StepId(Ulid(0))"},
        {Ulid{0, 10}, "StepId(Ulid(10))"},
        // The high half carries past a machine word.
        {Ulid{1, 0}, "StepId(Ulid(18446744073709551616))"},
        {Ulid{~0ULL, ~0ULL}, "StepId(Ulid(340282366920938463463374607431768211455))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(step_id_text(c.id), c.text);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
