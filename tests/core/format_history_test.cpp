// The history's chunks: the exact bytes of "Path" and "Step", what reads back, and the reason
// each kind of damage gives.
#include <gtest/gtest.h>

#include "byte_literals.h"
#include "history_support.h"
#include "penloft/core/format/chunk.h"
#include "penloft/core/format/file.h"
#include "penloft/core/format/history_chunks.h"

namespace penloft::core::format {
namespace PENLOFT_FILE_LOCAL {

using test::bytes;
using test::concat;
using test::hid;
using test::id;

// id(n) and hid(n) as stored: 16 bytes, most significant first.
Bytes stored(const Ulid& ulid) {
    Bytes out;
    write_id(out, ulid);
    return out;
}

// The column's length goes in front of its bytes. An empty column still gets a block, which keeps
// the later columns in their places.
Bytes block(const Bytes& column) {
    Bytes out;
    write_block(out, column);
    return out;
}

// The columns of one typing step hid(1) on the only path, at head(1) of peer 1, made at
// second 1; `flags`, `names` and `named_times` are columns 9 to 11.
Bytes one_step(const Bytes& flags, const Bytes& names, const Bytes& named_times,
               const Bytes& kind_names = bytes({1, 6, 't', 'y', 'p', 'i', 'n', 'g'})) {
    // The head is 18 bytes: the step count, one peer as a count and 8 bytes with the least
    // significant first, then one kind name behind its count and its length 6. The blocks carry no
    // labels, so their order alone tells the columns apart. Column 1 is the id's millisecond, 1
    // zigzagged to 2.
    return concat({bytes({1, 1, 1, 0, 0, 0, 0, 0, 0, 0}), kind_names, block(bytes({2})),
                   block(bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1})), block(bytes({0})),
                   block(bytes({0})), block(bytes({0})), block(bytes({1, 0, 2})),
                   // 1000 ms less the id's 1 ms, zigzagged: 1998.
                   block(bytes({0xCE, 0x0F, 0})), block(bytes({0})), block(flags), block(names),
                   block(named_times), block({})});
}

// One id, its 16 bytes, one record, then a zero each for no name, no forked step, no merge and no
// naming time.
const Bytes one_path = concat({bytes({1}), stored(id(1)), bytes({1, 0, 0, 0, 0})});

TEST(FormatHistory, TwoStepsOnOnePathHaveTheseBytes) {
    Step second = test::step(2, 1, 1);
    second.checkpoint = Checkpoint{std::nullopt, std::nullopt, true};
    const History history = test::history({test::step(1, 1, std::nullopt), second}, {test::path(1)});
    const HistoryPayloads payloads = write_history(history);
    EXPECT_EQ(payloads.path, one_path);
    // Column 1 holds milliseconds 1 and 2 as differences, 1 and 1, each zigzagged to 2. Column 7
    // measures each step from its own id instead: the second was made at 2000 ms and its id says
    // 2, so 1998 zigzags to 3996, written 0x9C 0x1F (28 + 31 * 128).
    EXPECT_EQ(payloads.step,
              concat({bytes({2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 6, 't', 'y', 'p', 'i', 'n', 'g'}),
                      block(bytes({2, 2})),
                      block(bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2})),
                      // The first parent none, the next the step just before: tag 4.
                      block(bytes({0, 4})), block(bytes({0, 0})), block(bytes({0, 0})),
                      // Counters as deltas per peer.
                      block(bytes({1, 0, 2, 1, 0, 2})),
                      block(bytes({0xCE, 0x0F, 0, 0x9C, 0x1F, 0})), block(bytes({0, 0})),
                      block(bytes({0, 3})), block({}), block({}), block({})}));

    const auto back = read_history(payloads.step, payloads.path, id(1), std::nullopt);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->steps(), history.steps());
    EXPECT_EQ(back->paths(), history.paths());
}

TEST(FormatHistory, CheckpointsSetTheirFlagsAndColumns) {
    struct Case {
        std::optional<Checkpoint> checkpoint;
        Bytes flags, names, named_times;
    };
    // The flags add up: 1 for a checkpoint, 2 when its third member is true, 4 for a name, 8 for a
    // naming time. So "draft" gives 1 + 4 + 8 = 13. The 4 also tells an empty name, a lone length
    // 0 in column 10, from no name, which adds nothing there.
    const Case cases[] = {
        {std::nullopt, bytes({0}), {}, {}},
        {Checkpoint{std::nullopt, std::nullopt, true}, bytes({3}), {}, {}},
        // Named 5 ms after the step was made.
        {Checkpoint{"draft", UtcTime{1, 5'000'000}, false}, bytes({13}),
         bytes({5, 'd', 'r', 'a', 'f', 't'}), bytes({10, 0})},
        {Checkpoint{"", std::nullopt, true}, bytes({7}), bytes({0}), {}},
    };
    for (const Case& c : cases) {
        Step made = test::step(1, 1, std::nullopt);
        made.checkpoint = c.checkpoint;
        const History history = test::history({made}, {test::path(1)});
        const HistoryPayloads payloads = write_history(history);
        EXPECT_EQ(payloads.step, one_step(c.flags, c.names, c.named_times));
        const auto back = read_history(payloads.step, payloads.path, std::nullopt, std::nullopt);
        ASSERT_TRUE(back.has_value()) << back.error();
        EXPECT_EQ(back->steps(), history.steps());
    }
}

TEST(FormatHistory, IdsOutsideTheListGoInline) {
    Step made = test::step(3, 2, 77);
    // Steps 77, 78 and 79 are not in this history, so no position can name them and their whole
    // ids have to be stored for the round trip to hold.
    made.merged = hid(78);
    Path named = test::path(2, 3, "side");
    named.merged_into = hid(79);
    named.named_at = UtcTime{0, 1'000'000};
    const History history = test::history({made}, {test::path(1), named}, 2);
    // In the record of "side" the 5 is its four letters plus one, which leaves 0 for a path
    // without a name. Tag 1 puts the 16 bytes of step 79 right behind it.
    const HistoryPayloads payloads = write_history(history);
    // The forked path names the listed step by position: tag 2.
    EXPECT_EQ(payloads.path,
              concat({bytes({2}), stored(id(1)), stored(id(2)), bytes({2, 0, 0, 0, 0, 5, 's', 'i',
                                                                       'd', 'e', 2, 1}),
                      stored(hid(79)), bytes({1, 2, 0})}));
    const auto back = read_history(payloads.step, payloads.path, id(2), std::nullopt);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(back->steps(), history.steps());
    EXPECT_EQ(back->paths(), history.paths());
    EXPECT_EQ(back->current_path(), id(2));
}

TEST(FormatHistory, DamageGivesItsReason) {
    const Bytes good = one_step(bytes({0}), {}, {});
    // Column c (1 to 12) of the good step payload replaced.
    const auto with_column = [](size_t c, const Bytes& column) {
        std::vector<Bytes> columns = {bytes({2}),
                                      bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                                      bytes({0}),
                                      bytes({0}),
                                      bytes({0}),
                                      bytes({1, 0, 2}),
                                      bytes({0xCE, 0x0F, 0}),
                                      bytes({0}),
                                      bytes({0}),
                                      {},
                                      {},
                                      {}};
        columns[c - 1] = column;
        Bytes out = bytes({1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 6, 't', 'y', 'p', 'i', 'n', 'g'});
        // Each length is taken from the column as replaced, so the framing stays intact and the
        // reader meets the damage inside the column.
        for (const Bytes& each : columns)
            out = concat({out, block(each)});
        return out;
    };
    struct Case {
        const char* what;
        Bytes step, path;
        Reason reason;
    };
    // A lone 1 unzigzags to -1, before the epoch. Seven 0x80 and a 0x01 hold 2^49, which unzigzags
    // to 2^48, the first value too large for 48 bits. Flags 5 (1 + 4) promise a name that column
    // 10 lacks. Fork tag 7 is position 5 plus 2. The path bytes {0, 1} announce no ids but one
    // record.
    const Case cases[] = {
        {"more records than ids", good, bytes({0, 1}), reason::more_records_than_ids},
        {"a time before 1970", with_column(1, bytes({1})), one_path, reason::step_time_not_ulid},
        {"a time past 48 bits", with_column(1, bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01})),
         one_path, reason::step_time_not_ulid},
        {"a parent before the first step", with_column(3, bytes({4})), one_path,
         reason::step_names_unlisted_step},
        {"a path past the list", with_column(5, bytes({1})), one_path,
         reason::step_on_unlisted_path},
        {"peer 5 of a one-peer table", with_column(6, bytes({1, 5, 2})), one_path,
         reason::version_names_unlisted_peer},
        {"a counter past 32 bits", with_column(6, bytes({1, 0, 0x80, 0x80, 0x80, 0x80, 0x10})),
         one_path, reason::counter_out_of_range},
        {"a kind past the table", with_column(8, bytes({1})), one_path, reason::kind_not_listed},
        {"no flags byte", with_column(9, {}), one_path, reason::ends_early},
        {"a named checkpoint without its name", with_column(9, bytes({5})), one_path,
         reason::ends_early},
        {"an inline parent without its id", with_column(3, bytes({1})), one_path,
         reason::ends_early},
        {"a path forked from step 5 of 1",
         good, concat({bytes({1}), stored(id(1)), bytes({1, 0, 7, 0, 0})}),
         reason::path_names_unlisted_step},
        {"a path id cut short", good, bytes({1, 0, 0}), reason::ends_early},
        {"a step count the columns do not hold", concat({bytes({9}), Bytes(good.begin() + 1, good.end())}),
         one_path, reason::ends_early},
    };
    for (const Case& c : cases) {
        const auto read = read_history(c.step, c.path, std::nullopt, std::nullopt);
        // This has to stop the test, since error() may not be called on a result that holds a
        // value.
        ASSERT_FALSE(read.has_value()) << c.what;
        EXPECT_EQ(read.error(), c.reason) << c.what;
    }
    // A kind a later version wrote reads as unnamed.
    const auto later = read_history(
        one_step(bytes({0}), {}, {}, bytes({1, 5, 'l', 'a', 't', 'e', 'r'})), one_path,
        std::nullopt, std::nullopt);
    ASSERT_TRUE(later.has_value()) << later.error();
    // The step's kind index 0 is within the table and only the name there is unknown, which is no
    // damage, unlike index 1 in the cases above.
    EXPECT_EQ(later->steps().at(0).kind, StepKind::Unnamed);
}

TEST(FormatHistory, TwoStepsInOneMillisecondWriteATimeDeltaOfZero) {
    Step first = test::step(1, 1, std::nullopt);
    Step second = test::step(1, 1, 1);
    // Both steps are built from number 1 and share an id until here. The low 64 bits lie outside a
    // ULID's leading 48 bits of time, so the ids now differ while the millisecond stays 1.
    second.id.lo = 2;
    const History history = test::history({first, second}, {test::path(1)});
    const HistoryPayloads payloads = write_history(history);
    // N, the peer table and the kind table, then column 1.
    const Bytes column_1(payloads.step.begin() + 18, payloads.step.begin() + 21);
    // The 18 bytes skipped are 1 for N, 1 + 8 for the peers and 1 + 1 + 6 for "typing". Then come
    // the length 2, the first step's 1 ms zigzagged to 2, and 0 for the second.
    EXPECT_EQ(column_1, bytes({2, 2, 0}));
}

}  // namespace
}  // namespace penloft::core::format
