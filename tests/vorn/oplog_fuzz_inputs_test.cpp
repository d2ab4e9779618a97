// Inputs kept from fuzzing the op log's load of an exported change store: each loads or fails
// with an error, and what loads can be walked in causal order.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace {

TEST(OpLogFuzzInputs, LoadOrFailAndWalk) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "oplog_import";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        OpLog oplog(testing::new_arena(), DocConfig::new_default());
        const bool loaded = oplog.load_oplog_section(kv::SharedBytes(bytes)).has_value();
        if (entry.path().filename().string().starts_with("seed-")) {
            EXPECT_TRUE(loaded);
        }
        if (loaded) {
            size_t changes = 0;
            auto iter = oplog.iter_causal_changes({}, {}, oplog.vv(), oplog.frontiers());
            while (iter.next())
                ++changes;
            EXPECT_GT(changes, 0u);
        }
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace vorn
