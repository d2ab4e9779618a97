// Words commented and the comment taken back again and again: each undone comment's key stays
// in the text's anchors with a null value, and off its style runs. The text's reads must give
// what a text holding only the live comment gives, typing next to the comments' anchors must
// take the styles a peer that imports the whole history gives those words, and a comment
// taken back and redone must show again.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/doc/document_record.h"
#include "vorn/handler/text_state_access.h"
#include "vorn/undo/undo_internal.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

constexpr std::string_view kWords = "one two three four";
constexpr uint64_t kFrom = 4;
constexpr uint64_t kTo = 7;

void configure_comments(const VornDoc& doc) {
    StyleConfigMap config = StyleConfigMap::default_rich_text();
    config.insert(InternalString("comment"), ExpandType::None);
    doc.config_text_style(std::move(config));
}

std::string undone_key(int round) {
    return "comment:" + std::to_string(100 + round);
}

// Each run as its text and its attributes: "two{comment:live=Bool(true),}".
std::string runs_form(const std::vector<TextDelta>& runs) {
    std::string out;
    for (const TextDelta& item : runs) {
        const auto& run = std::get<TextDeltaInsert>(item);
        out += run.insert + "{";
        for (const auto& [key, value] : run.attributes.value_or(StyleMap{}))
            out += key + "=" + debug(value) + ",";
        out += "} ";
    }
    return out;
}

std::string sliced(const TextHandler& text) {
    const Result<std::vector<TextDelta>, VornError> runs =
        text.slice(0, text.len_in_unit(PosUnit::Unicode), PosUnit::Unicode);
    EXPECT_TRUE(runs.has_value());
    return runs ? runs_form(*runs) : std::string();
}

// The writer's words after `rounds` comments each undone, with a live comment over them.
class CommentedAfterRounds {
public:
    explicit CommentedAfterRounds(int rounds) {
        configure_comments(writer.doc);
        writer.type(kWords);
        for (int round = 0; round < rounds; ++round) {
            mark(undone_key(round));
            writer.now += 10'000;
            EXPECT_TRUE(writer.undo.undo().value());
            writer.now += 10'000;
        }
        mark("comment:live");
    }

    void mark(const std::string& key) {
        ASSERT_TRUE(text().mark(kFrom, kTo, key, VornValue::from_bool(true), PosUnit::Unicode));
        commit_with(writer.doc, CommitOptions{});
    }
    TextHandler text() const { return get_text(writer.doc, "t"); }

    UndoDoc writer;
};

// A fresh peer holding the writer's whole history, imported at once.
VornDoc imported(const VornDoc& writer) {
    VornDoc doc = peer_doc(B);
    configure_comments(doc);
    EXPECT_TRUE(import(doc, updates_since(writer, VersionVector())).has_value());
    return doc;
}

TEST(CommentsTakenBack, TheTextReadsAsOneHoldingOnlyTheLiveComment) {
    VornDoc alone = peer_doc(B);
    configure_comments(alone);
    const TextHandler only = get_text(alone, "t");
    ASSERT_TRUE(only.insert(0, kWords, PosUnit::Unicode));
    ASSERT_TRUE(
        only.mark(kFrom, kTo, "comment:live", VornValue::from_bool(true), PosUnit::Unicode));
    for (const int rounds : {0, 1, 3, 12}) {
        SCOPED_TRACE(rounds);
        CommentedAfterRounds commented(rounds);
        const TextHandler text = commented.text();
        EXPECT_EQ(runs_form(text.to_delta()), runs_form(only.to_delta()));
        EXPECT_EQ(text.get_delta(), only.get_delta());

        EXPECT_EQ(sliced(text), "one {} two{comment:live=Bool(true),}  three four{} ");
        EXPECT_EQ(sliced(get_text(imported(commented.writer.doc), "t")), sliced(text));
    }
}

// The keys the style runs of the text "t" hold, each once.
std::set<std::string> keys_in_runs(const VornDoc& doc) {
    const ContainerID id = get_text(doc, "t").id();
    auto state = doc->state->lock();
    const richtext::RichtextState& text =
        text_access::attached_text_state(*state, *state->arena().id_to_idx(id));
    std::set<std::string> keys;
    for (const richtext::StyleRangeMap::Elem& elem : *text.style_ranges())
        for (const auto& [key, ops] : elem.styles)
            keys.insert(key.str());
    return keys;
}

TEST(CommentsTakenBack, OnlyTheLiveCommentWeighsOnTheRuns) {
    for (const int rounds : {1, 12}) {
        SCOPED_TRACE(rounds);
        CommentedAfterRounds commented(rounds);
        const std::set<std::string> live{"comment:live"};
        EXPECT_EQ(keys_in_runs(commented.writer.doc), live);
        EXPECT_EQ(keys_in_runs(imported(commented.writer.doc)), live);
    }
}

TEST(CommentsTakenBack, ARedoneCommentShowsAgain) {
    CommentedAfterRounds commented(3);
    const TextHandler text = commented.text();
    commented.writer.now += 10'000;
    ASSERT_TRUE(commented.writer.undo.undo().value());
    EXPECT_EQ(sliced(text), "one two three four{} ");
    commented.writer.now += 10'000;
    ASSERT_TRUE(commented.writer.undo.redo().value());
    EXPECT_EQ(sliced(text), "one {} two{comment:live=Bool(true),}  three four{} ");
    EXPECT_EQ(sliced(get_text(imported(commented.writer.doc), "t")), sliced(text));
}

// Over words a taken-back comment covered in part, an unmark of its key is sent: it sets the
// key over words the comment's own unmark never reached.
TEST(CommentsTakenBack, AnUnmarkReachingPastARestingKeyIsSent) {
    UndoDoc writer;
    configure_comments(writer.doc);
    writer.type(kWords);
    const TextHandler text = get_text(writer.doc, "t");
    for (const VornValue& value : {VornValue::from_bool(true), VornValue::null()}) {
        ASSERT_TRUE(text.mark(kFrom, kTo, "comment:x", value, PosUnit::Unicode));
        commit_with(writer.doc, CommitOptions{});
    }
    const Counter before = counter_end(writer.doc, A);
    ASSERT_TRUE(text.mark(0, kTo + 2, "comment:x", VornValue::null(), PosUnit::Unicode));
    commit_with(writer.doc, CommitOptions{});
    EXPECT_EQ(counter_end(writer.doc, A) - before, 2);
}

// Typing where anchors of many comments stand side by side: at either edge of the words (which
// a comment does not grow over), inside them, and just outside.
TEST(CommentsTakenBack, TypingBesideTheAnchorsStylesAsAFreshImport) {
    struct Case {
        int rounds;
        std::vector<uint64_t> typed_at;
    };
    const std::vector<Case> cases = {
        {1, {kFrom}},     {1, {kTo}},       {3, {kFrom, kTo + 1}},
        {3, {kFrom + 1}}, {12, {kTo, kTo}}, {12, {kFrom - 1, kFrom + 1, kTo + 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.rounds << " rounds, first typed at " << c.typed_at[0]);
        CommentedAfterRounds commented(c.rounds);
        const TextHandler text = commented.text();
        for (const uint64_t at : c.typed_at) {
            ASSERT_TRUE(text.insert(at, "x", PosUnit::Unicode));
            commit_with(commented.writer.doc, CommitOptions{});
        }
        const TextHandler fresh = get_text(imported(commented.writer.doc), "t");
        EXPECT_EQ(sliced(text), sliced(fresh));
        EXPECT_EQ(runs_form(text.to_delta()), runs_form(fresh.to_delta()));
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
