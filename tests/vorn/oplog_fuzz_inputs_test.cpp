// Inputs kept from fuzzing the op log's load of an exported change store: each loads or fails
// with an error, and what loads can be walked in causal order.
#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "oplog_test_support.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(OpLogFuzzInputs, LoadOrFailAndWalk) {
    testing::for_each_fuzz_input("oplog_import", [](const testing::FuzzInput& input) {
        OpLog oplog(testing::new_arena(), DocConfig::new_default());
        const bool loaded = oplog.load_oplog_section(kv::SharedBytes(input.bytes)).has_value();
        if (input.seed) {
            EXPECT_TRUE(loaded);
        }
        if (loaded) {
            size_t changes = 0;
            auto iter = oplog.iter_causal_changes({}, {}, oplog.vv(), oplog.frontiers());
            while (iter.next())
                ++changes;
            EXPECT_GT(changes, 0u);
        }
    });
}

}  // namespace
}  // namespace vorn
