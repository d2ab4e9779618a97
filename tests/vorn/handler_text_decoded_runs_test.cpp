// A text loaded from a snapshot reads its styled runs off the decoded state without building
// it, and must read exactly as the built state does: styles of several keys, values that take
// over, removals, anchors left around deleted text, and concurrent marks of two writers.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/commit.h"
#include "vorn/handler/text_state_access.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using PosUnit = TextHandler::PosUnit;

// ASSERT_TRUE returns only from the function it stands in, so after a failed edit the test is
// marked failed but the calling case goes on.
void ok(const Result<void, VornError>& done) {
    ASSERT_TRUE(done.has_value()) << debug(done.error());
}

void mark(const VornDoc& doc, uint64_t start, uint64_t end, std::string_view key, VornValue value) {
    ok(get_text(doc, "t").mark(start, end, key, std::move(value), PosUnit::Unicode));
}

void type(const VornDoc& doc, uint64_t at, std::string_view text) {
    ok(get_text(doc, "t").insert(at, text, PosUnit::Unicode));
}

void imported(const VornDoc& doc, const Bytes& bytes) {
    // The import outcome is checked here with its error text, because a snapshot or update that
    // did not load would otherwise show up only as differing runs later on.
    const auto done = import(doc, bytes);
    ASSERT_TRUE(done.has_value()) << debug(done.error());
}

// Each writer takes in what the other wrote.
void sync(const VornDoc& a, const VornDoc& b) {
    // Both sides commit before either one exports, so that what their open transactions hold takes
    // part in the exchange.
    commit_with(a, CommitOptions{});
    commit_with(b, CommitOptions{});
    imported(a, updates_since(b, doc_import_test::vv_of(a)));
    // By now a holds b's changes as well, but the export is bounded by b's own version vector, so
    // b is sent what it lacks.
    imported(b, updates_since(a, doc_import_test::vv_of(b)));
}

// Tells whether the stored state has left its decoded form. A text with no stored state counts as
// built, so the test's EXPECT_FALSE also fails if the snapshot left nothing stored for "t".
bool text_is_built(const VornDoc& doc) {
    const TextHandler text = get_text(doc, "t");
    // The lock is held until the return because `stored` points into the locked state.
    auto state = doc->state->lock();
    const RichtextState* stored = text_access::stored_text(*state, text.inner_state().value()->idx);
    return stored == nullptr || stored->is_built();
}

// Forces the build and then reads through the same handler, which gives the reference for the
// decoded read. The text must already be stored, as the pointer is used without a null check. The
// inner block ends the lock before to_delta runs.
std::vector<TextDelta> runs_once_built(const VornDoc& doc) {
    const TextHandler text = get_text(doc, "t");
    {
        auto state = doc->state->lock();
        text_access::stored_text(*state, text.inner_state().value()->idx)->built();
    }
    return text.to_delta();
}

TEST(DecodedTextRuns, ReadAsTheBuiltStateReads) {
    const VornValue yes = VornValue::from_bool(true);
    struct Case {
        const char* name;
        // Edits the text "t" of two writers; the first one's state is loaded.
        std::function<void(const VornDoc&, const VornDoc&)> write;
    };
    const Case cases[] = {
        {"plain", [](auto& a, auto&) { type(a, 0, "hello world"); }},
        {"all deleted",
         [](auto& a, auto&) {
             type(a, 0, "gone");
             ok(get_text(a, "t").delete_(0, 4, PosUnit::Unicode));
         }},
        {"one style",
         [&](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 2, 5, "bold", yes);
         }},
        {"overlapping keys",
         [&](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 0, 6, "bold", yes);
             mark(a, 3, 9, "italic", yes);
         }},
        {"a later value takes over",
         [](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 0, 8, "link", VornValue::from_str("first"));
             // Leaves four runs: "hell" with first, "o " with second, "wo" with first again, and
             // "rld" without a link.
             mark(a, 4, 6, "link", VornValue::from_str("second"));
         }},
        {"removed inside a style",
         [&](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 0, 10, "bold", yes);
             // Splits the bold range in two, "hel" and " worl", with a removed stretch between
             // them.
             ok(get_text(a, "t").unmark(3, 5, "bold", PosUnit::Unicode));
         }},
        {"styled text deleted",
         [&](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 2, 5, "bold", yes);
             // Deletes "ello w", which covers the whole bold range [2, 5), so its anchors enclose
             // no text; "horld" remains.
             ok(get_text(a, "t").delete_(1, 6, PosUnit::Unicode));
         }},
        {"typed at a style's edges and inside",
         [&](auto& a, auto&) {
             type(a, 0, "hello world");
             mark(a, 2, 5, "bold", yes);
             // The three inserts go from the back to the front, so 5, 3 and 2 still mean the end,
             // the inside and the start of the original bold range. The middle one adds two
             // characters of two and four bytes.
             type(a, 5, "AB");
             type(a, 3, "\xC3\xA9\xF0\x9F\x98\x80");
             type(a, 2, "CD");
         }},
        {"two writers mark one key at once",
         [&](auto& a, auto& b) {
             type(a, 0, "hello world");
             // Both writers need the same characters before they mark, and the marks must come
             // before the next sync to be concurrent. The bold ranges overlap in [3, 6) with the
             // values 1 and 2; the test does not fix which wins, only that all reads agree.
             sync(a, b);
             mark(a, 0, 6, "bold", VornValue::from_i64(1));
             mark(b, 3, 9, "bold", VornValue::from_i64(2));
             mark(b, 8, 11, "italic", yes);
             sync(a, b);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc a = peer_doc(doc_import_test::A);
        const VornDoc b = peer_doc(doc_import_test::B);
        c.write(a, b);
        const VornDoc loaded = peer_doc(77);
        imported(loaded, *export_(a, ExportMode::snapshot()));

        // The order of the three checks matters. The first read must work from the decoded state,
        // the second check shows that this read built nothing, and only then does runs_once_built
        // force the build, after which the text could no longer be tested as decoded.
        EXPECT_EQ(get_text(loaded, "t").to_delta(), get_text(a, "t").to_delta());
        EXPECT_FALSE(text_is_built(loaded));
        EXPECT_EQ(runs_once_built(loaded), get_text(a, "t").to_delta());
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
