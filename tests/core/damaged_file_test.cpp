// A saved file with one byte changed or its end cut off, at positions across every chunk: it
// opens with the most its intact parts hold, and says what it lost; only a file whose readable
// text is gone is refused.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/format/chunk.h"
#include "penloft/core/format/file.h"
#include "penloft/core/session/session.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core::storage {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using vorn::Bytes;

// A document saved as the program saves one: typed in steps, a named checkpoint, a second path.
struct Saved {
    Document document;
    History history;
    Bytes file;
};

Saved saved_file(const std::string& words) {
    Session session = Session::from_document(
        document(seq(1, {para(2), text(3, "First draft"),
                         alt(4, {text(5, "take one"), text(6, "take two")}), text(8, "more")}),
                 {{4, 6}}));
    History history = History::create();
    session.commit(StepKind::Typing);
    EXPECT_TRUE(session.peer().insert_text(id(8), 4, words));
    session.refresh_projection();
    session.write_steps(history);
    const Ulid first = history.steps().back().id;
    history.find_step(first)->set_checkpoint_name("First draft");
    session.commit(StepKind::Typing);
    EXPECT_TRUE(session.peer().insert_text(id(3), 0, "The "));
    session.refresh_projection();
    session.write_steps(history);
    EXPECT_TRUE(session.go_to_step(history, first));
    session.commit(StepKind::Typing);
    EXPECT_TRUE(session.peer().insert_text(id(5), 0, "side "));
    session.refresh_projection();
    session.write_steps(history);
    history.set_detached_version(vorn::detached_state_frontiers(session.peer().doc()));
    const Bytes snapshot = export_snapshot(session.peer().doc()).value();
    Bytes file = format::write(session.document(), "Penloft 0.3.2", snapshot, &history).value();
    return {session.document(), std::move(history), std::move(file)};
}

struct Span {
    std::string tag;
    size_t start = 0;  // where its frame begins
    size_t end = 0;    // one past its check
};

std::vector<Span> chunk_spans(const Bytes& file) {
    std::vector<Span> spans;
    size_t at = format::header_size;
    const std::vector<format::Chunk> chunks = format::split_chunks(file).value();
    for (const format::Chunk& chunk : chunks) {
        spans.push_back({format::tag_text(chunk.tag), at, at + chunk.length + format::frame_overhead});
        at = spans.back().end;
    }
    return spans;
}

// What opening gave, in the few words the tables compare.
struct Opened {
    bool opens = false;
    bool text_kept = false;
    bool engine_kept = false;
    bool steps_kept = false;
    // Opening said it could not keep everything.
    bool told = false;
};

Opened open_bytes(const Bytes& file, const Saved& saved) {
    auto loaded = read(file);
    if (!loaded) return {};
    const bool ends_early = loaded->ends_early;
    Restored restored = restore(std::move(*loaded));
    Opened got;
    got.opens = true;
    got.text_kept = restored.file.document == saved.document;
    got.engine_kept = restored.peer.has_value();
    got.steps_kept = restored.history && restored.history->steps() == saved.history.steps();
    got.told = ends_early || restored.recovery.has_value() || restored.history_unreadable;
    return got;
}

std::string describe(const Opened& got) {
    if (!got.opens) return "refused";
    return std::string(got.text_kept ? "text" : "no text") + (got.engine_kept ? ", engine" : "") +
           (got.steps_kept ? ", steps" : "") + (got.told ? ", told" : ", silent");
}

TEST(DamagedFile, ACutAfterTheTextOpensWithTheTextAndSaysSo) {
    const Saved saved = saved_file(" words");
    const std::vector<Span> spans = chunk_spans(saved.file);
    ASSERT_EQ(spans.size(), 5u);
    // Cuts through each chunk: at its start, past its frame's fields, in the middle, and one
    // byte short of its end.
    for (const Span& span : spans) {
        for (const size_t cut : {span.start, span.start + 9, (span.start + span.end) / 2, span.end - 1}) {
            const Bytes file(saved.file.begin(), saved.file.begin() + static_cast<std::ptrdiff_t>(cut));
            const Opened got = open_bytes(file, saved);
            const bool before_text = span.tag == "Head" || (span.tag == "Read" && cut < span.end);
            const std::string where = span.tag + " cut at " + std::to_string(cut - span.start);
            if (before_text) {
                EXPECT_EQ(describe(got), "refused") << where;
                continue;
            }
            // What lies before the cut is kept: the engine's history when its whole op log
            // came before the cut, and then the steps with it.
            if (span.tag == "Hist" && got.engine_kept) {
                EXPECT_EQ(describe(got), "text, engine, steps, told") << where;
            } else {
                EXPECT_EQ(describe(got), "text, told") << where;
            }
        }
    }
    // Eight bytes short: the end of the engine's history.
    const Bytes short_by_8(saved.file.begin(), saved.file.end() - 8);
    EXPECT_EQ(describe(open_bytes(short_by_8, saved)), "text, told");
    // The whole file opens whole and says nothing.
    EXPECT_EQ(describe(open_bytes(saved.file, saved)), "text, engine, steps, silent");
}

TEST(DamagedFile, ALongDocumentCutInItsLastBytesKeepsItsWholeHistory) {
    // Long enough that the engine's history spans many compressed pieces, the last of them in
    // its state, which is computed again from the op log.
    std::string words;
    for (int i = 0; words.size() < 600'000; ++i) words += " word" + std::to_string(i * 7919 % 100'003);
    const Saved saved = saved_file(words);
    for (const size_t missing : {size_t{8}, size_t{100}}) {
        const Bytes file(saved.file.begin(), saved.file.end() - static_cast<std::ptrdiff_t>(missing));
        EXPECT_EQ(describe(open_bytes(file, saved)), "text, engine, steps, told") << missing;
    }
}

TEST(DamagedFile, OneChangedByteLosesOnlyWhatItsChunkHolds) {
    const Saved saved = saved_file(" words");
    const std::vector<Span> spans = chunk_spans(saved.file);
    ASSERT_EQ(spans.size(), 5u);
    const std::map<std::string, std::string> want = {
        {"Head", "refused"},
        {"Read", "refused"},
        {"Path", "text, engine, told"},
        {"Step", "text, engine, told"},
        {"Hist", "text, told"},
    };
    for (const Span& span : spans) {
        // The codec byte, the first, middle and last payload bytes, and the check.
        for (const size_t at : {span.start + 8, span.start + 9, (span.start + span.end) / 2,
                                span.end - 5, span.end - 1}) {
            Bytes file = saved.file;
            file[at] ^= 0x20;
            EXPECT_EQ(describe(open_bytes(file, saved)), want.at(span.tag))
                << span.tag << " byte " << at - span.start;
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core::storage
