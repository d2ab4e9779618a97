/*
 * Checks a string holder whose copies share one cell until one of them is appended to. Appending
 * must leave the other holders' text alone and must work when the added text is the holder's own.
 * Moving copies away on several threads must not disturb what the remaining holders read.
 */
#include "vorn/common/string_payload.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(StringPayload, AppendingChangesOnlyTheHolderItIsCalledOn) {
    struct Case {
        const char* name;
        std::string start;
        std::vector<std::string> appended;
        bool shared;
        std::string expected;
    };
    const Case cases[] = {
        {"empty start", "", {"ab"}, false, "ab"},
        {"runs past the first room",
         "x",
         {"yz", "0123456789abcdef", "!"},
         false,
         "xyz0123456789abcdef!"},
        {"nothing appended", "kept", {""}, false, "kept"},
        {"shared start",
         "01HZX3Q9V0K8M2N4P6R8T0W2Y4",
         {"-a", "-b"},
         true,
         "01HZX3Q9V0K8M2N4P6R8T0W2Y4-a-b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringPayload payload(c.start);
        std::optional<StringPayload> other;
        // Copied before the first append, so both start on one cell; appending then has to give
        // payload a cell of its own and leave c.start readable here.
        if (c.shared) other = payload;
        for (const std::string& more : c.appended)
            payload.append(more);
        EXPECT_EQ(payload.view(), c.expected);
        if (other) {
            EXPECT_EQ(other->view(), c.start);
            EXPECT_FALSE(payload.shares_cell_with(*other));
        }
    }
}

TEST(StringPayload, AppendingItsOwnCharactersReadsThemBeforeTheRoomMoves) {
    StringPayload payload("abc");
    // Each round doubles the text, from 3 to 6, 12, 24 and 48 characters, with the source lying in
    // the very room that may be replaced. The string before is an owned copy because a view may
    // not outlast the append.
    for (int i = 0; i < 4; ++i) {
        const std::string before(payload.view());
        payload.append(payload.view());
        EXPECT_EQ(payload.view(), before + before);
    }
}

TEST(StringPayload, CopiesShareOneCellUntilTheLastGoes) {
    StringPayload first("a string longer than any inline room");
    std::vector<StringPayload> copies(64, first);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&copies, t] {
            // Thread t takes elements t, t + 4, t + 8 and so on, so no two threads touch the same
            // element and what they contend for is the shared cell.
            for (size_t i = static_cast<size_t>(t); i < copies.size(); i += 4) {
                StringPayload moved = std::move(copies[i]);
                EXPECT_TRUE(copies[i].view().empty());
                EXPECT_EQ(moved.view(), "a string longer than any inline room");
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(first.view(), "a string longer than any inline room");
    StringPayload last = first;
    first = StringPayload("other");
    EXPECT_EQ(last.view(), "a string longer than any inline room");
    EXPECT_TRUE(last.shares_cell_with(StringPayload(last)));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
