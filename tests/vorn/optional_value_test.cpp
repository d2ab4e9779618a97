/*
 * Packs optional values into OptionalValue and checks that each unpacks to what went in and equals
 * only itself among the samples.
 */
#include "vorn/common/optional_value.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// A written null is a value, not a deletion: the two must never read alike.
TEST(OptionalValue, ReadsAsTheOptionalItWasMadeFrom) {
    // Null, false and 0 are easily confused with absence or with one another, so all three stand
    // beside nullopt. The samples must stay pairwise distinct for the i == j check.
    const std::vector<std::optional<VornValue>> given{
        std::nullopt,
        VornValue::null(),
        VornValue::from_bool(false),
        VornValue::from_i64(0),
        VornValue::from_str("v"),
    };
    for (size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        const OptionalValue packed(given[i]);
        EXPECT_EQ(packed.has_value(), given[i].has_value());
        EXPECT_EQ(static_cast<std::optional<VornValue>>(packed), given[i]);
        if (given[i]) {
            EXPECT_EQ(*packed, *given[i]);
        }
        for (size_t j = 0; j < given.size(); ++j) {
            EXPECT_EQ(packed == OptionalValue(given[j]), i == j) << "against " << j;
        }
    }
}

}  // namespace
}  // namespace vorn
