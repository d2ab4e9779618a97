// Typing and deleting in characters takes a shorter path than the same edits in UTF-16 units:
// random sessions run both ways must leave the same text, styles, events and exported bytes.
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/export.h"
#include "vorn/handler/handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using richtext::PosUnit;

// A writer of one text that records the text deltas of its events.
struct Writer {
    explicit Writer(PosUnit edit_unit) : unit(edit_unit) {
        doc->peer->store(7);
        start_auto_commit_txn(doc);
    }

    PosUnit unit;
    VornDoc doc = VornDoc::new_doc();
    TextHandler text = get_text(doc, "t");
    std::vector<std::vector<TextDelta>> events;
    Subscription recording = subscribe_document_events(doc, [this](const event::DocEvent& e) {
        for (const event::ContainerDiffView& view : e.container_diffs)
            events.push_back(std::get<std::vector<TextDelta>>(view.diff));
    });
};

Bytes exported(const VornDoc& doc, ExportMode mode) {
    Result<Bytes, VornEncodeError> bytes = export_(doc, mode);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// Every character is one UTF-16 unit, so both writers name the same places.
const std::vector<std::string> kPieces = {"a", "b", "é", "中", "xy", "wörd"};

uint64_t unicode_len(const std::string& text) {
    uint64_t count = 0;
    for (const char byte : text)
        if ((static_cast<uint8_t>(byte) & 0xC0) != 0x80) ++count;
    return count;
}

struct Session {
    uint32_t seed;
    int steps;
    // One step in this many sets or removes a style, leaving anchors in the text.
    int style_every;
};

void PrintTo(const Session& session, std::ostream* out) {
    *out << "seed " << session.seed << ", " << session.steps << " steps, style every "
         << session.style_every;
}

class TypingPathTest : public ::testing::TestWithParam<Session> {};

TEST_P(TypingPathTest, CharacterEditsMatchTheSameEditsInUtf16Units) {
    const Session session = GetParam();
    std::mt19937 rng(session.seed);
    const auto below = [&](uint64_t n) {
        return std::uniform_int_distribution<uint64_t>(0, n)(rng);
    };
    Writer fast(PosUnit::Unicode);
    Writer general(PosUnit::Utf16);
    uint64_t cursor = 0;
    for (int step = 0; step < session.steps; ++step) {
        const uint64_t len = fast.text.len();
        // Mostly typing on or deleting back from the cursor, sometimes elsewhere.
        if (below(9) == 0) cursor = below(len);
        cursor = std::min(cursor, len);
        const uint64_t roll = below(99);
        if (session.style_every > 0 && static_cast<int>(below(session.style_every - 1)) == 0 &&
            len > 1) {
            const uint64_t start = below(len - 1);
            const uint64_t end = start + 1 + below(len - start - 1);
            const VornValue value = roll % 2 ? VornValue::from_bool(true) : VornValue::null();
            for (Writer* writer : {&fast, &general})
                ASSERT_TRUE(writer->text.mark(start, end, "bold", value, PosUnit::Unicode));
        } else if (roll < 30 && len > 0) {
            const uint64_t count = 1 + below(std::min<uint64_t>(len, 3) - 1);
            const uint64_t at = cursor >= count ? cursor - count : 0;
            const uint64_t taken = std::min(count, len - at);
            for (Writer* writer : {&fast, &general})
                ASSERT_TRUE(writer->text.delete_(at, taken, writer->unit));
            cursor = at;
        } else {
            const std::string& piece = kPieces[below(kPieces.size() - 1)];
            for (Writer* writer : {&fast, &general})
                ASSERT_TRUE(writer->text.insert(cursor, piece, writer->unit));
            cursor += unicode_len(piece);
        }
        if (below(3) == 0) {
            doc_test::commit(fast.doc);
            doc_test::commit(general.doc);
        }
        ASSERT_EQ(fast.text.to_delta(), general.text.to_delta()) << "step " << step;
    }
    doc_test::commit(fast.doc);
    doc_test::commit(general.doc);
    EXPECT_EQ(fast.events, general.events);
    EXPECT_EQ(exported(fast.doc, {ExportMode::Snapshot{}}),
              exported(general.doc, {ExportMode::Snapshot{}}));
    EXPECT_EQ(exported(fast.doc, {ExportMode::Updates{VersionVector{}}}),
              exported(general.doc, {ExportMode::Updates{VersionVector{}}}));
}

INSTANTIATE_TEST_SUITE_P(Sessions, TypingPathTest,
                         ::testing::Values(Session{1, 400, 0}, Session{2, 400, 0},
                                         Session{3, 400, 25}, Session{4, 400, 8},
                                         Session{5, 1500, 40}));

}  // namespace
}  // namespace vorn
