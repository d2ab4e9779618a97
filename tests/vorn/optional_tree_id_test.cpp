/*
 * Packs several optional tree ids into OptionalTreeId and checks that presence, value and equality
 * survive the packing. Each sample is also compared with every other, both as a plain optional and
 * packed.
 */
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/tree_op.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// The node 0@0 is a node: a parent there must not read as the top level.
TEST(OptionalTreeId, ReadsAsTheOptionalItWasMadeFrom) {
    // The samples differ pairwise, which the i == j checks below rely on. The deleted root counts
    // as a present value, distinct from having no parent.
    const std::vector<std::optional<TreeID>> given{std::nullopt, TreeID{0, 0}, TreeID{0, 1},
                                                   TreeID{1, 0}, kDeletedTreeRoot};
    for (size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        const OptionalTreeId packed(given[i]);
        EXPECT_EQ(packed.has_value(), given[i].has_value());
        EXPECT_EQ(static_cast<std::optional<TreeID>>(packed), given[i]);
        EXPECT_EQ(packed == std::nullopt, !given[i]);
        if (given[i]) {
            EXPECT_EQ(*packed, *given[i]);
            EXPECT_EQ(packed->counter, given[i]->counter);
            EXPECT_TRUE(packed == *given[i]);
        }
        for (size_t j = 0; j < given.size(); ++j) {
            EXPECT_EQ(packed == given[j], i == j) << "against " << j;
            EXPECT_EQ(packed == OptionalTreeId(given[j]), i == j) << "against " << j;
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
