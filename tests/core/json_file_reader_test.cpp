/*
 * Feeds small hand-written JSON texts to file::read_json and checks either the exact refusal or
 * the document that comes out. The helpers nest: state_of makes the quoted state that goes into a
 * checkpoint, checkpoint makes the object that goes into with_history, and with_history hands the
 * finished member to json_file. From there read_ok or read_error does the reading. The tests share
 * no state beyond the constant text node, and the last one exercises IdMap without a file.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "json_file_support.h"
#include "penloft/core/format/json_file_writer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

constexpr std::string_view text_t1 = R"({"type": "text", "id": "t1", "content": "abc"})";

// A file whose history holds these checkpoints.
std::string with_history(std::string_view checkpoints, std::string_view current = "null") {
    // Both arguments are pasted in as raw JSON, so a current id must bring its own quotes, as in
    // R"("k")", while the default is a bare null. The closing comma is needed because json_file
    // puts "structure" straight after the members.
    return json_file(text_t1, std::string(R"("history": {"checkpoints": [)") +
                                  std::string(checkpoints) + R"(], "currentId": )" +
                                  std::string(current) + "}, ");
}

// A checkpoint's state is JSON inside a JSON string: the inner text is assembled first, then
// JsonWriter quotes and escapes it as a whole. The content is pasted into the inner text
// unescaped, so a test can close the string early and smuggle in a second key.
std::string state_of(std::string_view content) {
    std::string state = R"({"structure":{"type":"text","id":"s","content":")";
    state += content;
    state += R"("},"configuration":{}})";
    std::string quoted;
    format::JsonWriter out(format::JsonWriter::Layout::Compact);
    out.string(state);
    return out.take();
}

// The rest follows "auto": false directly, so it must be empty or start with a comma. When empty,
// the object is well formed but has neither a state nor a delta.
std::string checkpoint(std::string_view id, std::string_view rest) {
    return std::string(R"({"id": ")") + std::string(id) +
           R"(", "timestamp": 0, "excerpt": "", "auto": false)" + std::string(rest) + "}";
}

std::string content_of(const Document& doc) {
    const TextNode* text = doc.root.get<TextNode>();
    return text ? std::string(text->text.str()) : std::string("(no text)");
}

// The cases also fix the order of the checks. A missing format is reported before anything about
// the version, and version 2 with a whole structure is called unsupported, while version 2 with an
// empty structure object fails on the missing type: the structure is parsed before the version is
// judged.
TEST(JsonFileReader, RefusalsCarryTheirTexts) {
    struct Case {
        std::string text;
        std::string message;
    };
    const std::string not_penloft = R"(not a penloft file: no "format": "penloft")";
    const std::vector<Case> cases = {
        {R"({"format": "Penloft", "version": 1})", not_penloft},
        {R"({"format": " penloft"})", not_penloft},
        {R"([{"format": "penloft"}])", not_penloft},
        {"42", not_penloft},
        {R"("penloft")", not_penloft},
        {R"({"version": 1})", not_penloft},
        {R"({"format": "penloft", "version": 2, "structure": {"type": "seq", "id": "r", "children": []}})",
         "unsupported .penloft.json version 2"},
        {R"({"format": "penloft", "version": "1"})",
         "JSON error: invalid type: string \"1\", expected u64"},
        {R"({"format": "penloft", "version": 1.0})",
         "JSON error: invalid type: floating point `1.0`, expected u64"},
        {R"({"format": "penloft", "version": 4294967296})",
         "JSON error: invalid value: integer `4294967296`, expected u32"},
        {R"({"format": "penloft", "version": 1})", "JSON error: missing field `structure`"},
        {R"({"format": "penloft", "structure": {"type": "seq", "id": "r", "children": []}})",
         "JSON error: missing field `version`"},
        {R"({"format": "penloft", "version": 2, "structure": {}})",
         "JSON error: missing field `type`"},
        {json_file(text_t1) + "}", "JSON error: trailing characters at line 1 column 97"},
        {"{\"format\": \"penloft\",\n  \"version\": 1,",
         "JSON error: unexpected end of input; expected string literal at line 2 column 16"},
        {"\xEF\xBB\xBF" + json_file(text_t1), "JSON error: expected value at line 1 column 1"},
        {json_file(text_t1, R"("configuration": null, )"),
         "JSON error: invalid type: null, expected a map"},
        {with_history(checkpoint("c", R"(, "state": "{\"structure\": 1}")")),
         "JSON error: invalid type: integer `1`, expected internally tagged enum WireNode"},
        {with_history(checkpoint("c", R"(, "state": "{")")),
         "JSON error: unexpected end of input; expected string literal at line 1 column 2"},
        {with_history(
             R"({"id": "c", "timestamp": 9223372036854775807, "excerpt": "", "auto": false, "state": )" +
             state_of("") + "}"),
         "checkpoint timestamp out of range: 9223372036854775807"},
        {json_file(R"({"type": "marker", "id": "m", "kind": "heading"})"),
         "JSON error: unknown variant `heading`, expected one of `para`, `section`, `break`, "
         "`item`"},
        {json_file(
             R"({"type": "text", "id": "t", "content": "", "marks": [{"mark": "Strong", "start": 0, "end": 1}]})"),
         "JSON error: unknown variant `Strong`, expected one of `emphasis`, `strong`, `underline`, "
         "`deleted`"},
        {json_file(R"({"type": "seq", "id": "s"})"), "JSON error: missing field `children`"},
        {json_file(R"({"type": "seq", "children": 3})"),
         "JSON error: invalid type: integer `3`, expected a sequence"},
        {json_file(R"(["seq", "s1"])"),
         "JSON error: invalid length 1, expected struct variant WireNode::Seq with 2 elements"},
        {json_file(R"({"type": 2, "id": "s", "children": []})"),
         "JSON error: invalid type: integer `2`, expected variant identifier"},
        {json_file(R"({"type": "seq", "id": "s", "children": [{"type": 4}]})"),
         "JSON error: invalid value: integer `4`, expected variant index 0 <= i < 4"},
        {json_file(R"({"type": "marker", "id": "m", "kind": "item", "depth": 2})"),
         "JSON error: missing field `ordered`"},
        {json_file(R"({"type": "marker", "id": "m", "kind": "section", "level": 256})"),
         "JSON error: invalid value: integer `256`, expected u8"},
        {json_file(
             text_t1,
             R"("comments": {"c": {"author": {"name": "a", "kind": "person"}, "at": "2023-11-14T12:00:00Z", "body": "", "replies": [{"id": "ab", "author": {"name": "a", "kind": "agent"}, "at": "2023-11-14T12:00:00Z", "body": ""}]}}, )"),
         "JSON error: invalid length"},
        {json_file(
             text_t1,
             R"("comments": {"c": {"author": {"name": "a", "kind": "Person"}, "at": "2023-11-14T12:00:00Z", "body": ""}}, )"),
         "JSON error: unknown variant `Person`, expected one of `person`, `agent`"},
        {json_file(
             text_t1,
             R"("comments": {"c": {"author": {"name": "a", "kind": "person"}, "at": "2023-11-14T12:00:00", "body": ""}}, )"),
         "JSON error: input is not an RFC 3339 date and time"},
        {json_file(text_t1, R"("history": {}, )"), "JSON error: missing field `checkpoints`"},
        {with_history(R"({"id": "c", "timestamp": 1.5, "excerpt": "", "auto": false})"),
         "JSON error: invalid type: floating point `1.5`, expected i64"},
        {with_history(checkpoint("c", R"(, "delta": {"p": -1, "s": 0, "r": ""})")),
         "JSON error: invalid value: integer `-1`, expected u64"},
        {with_history(R"(["c", null, 0, null, ""])"),
         "JSON error: invalid length 5, expected struct WireCheckpoint with 8 elements"},
    };
    // A text that is read by mistake gives an empty message from read_error and so fails here too.
    // EXPECT lets the remaining cases run.
    for (const Case& c : cases)
        EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(JsonFileReader, ErrorsQuoteOnlyTheStartOfDamagedData) {
    const std::string long_text(200'000, 'w');
    std::string unterminated_state;
    {
        // The content's closing quote is left out before the writer escapes the text, so the outer
        // file is well formed and just the state inside it breaks off.
        format::JsonWriter out(format::JsonWriter::Layout::Compact);
        out.string(R"({"structure":{"type":"text","id":"s","content":")" + long_text);
        unterminated_state = out.take();
    }
    struct Case {
        std::string name;
        std::string text;
        std::string starts;
    };
    const std::vector<Case> cases = {
        {"a string where a node stands", json_file('"' + long_text + '"'),
         "JSON error: invalid type: string \"www"},
        {"an author kind",
         json_file(text_t1, R"("comments": {"c": {"author": {"name": "n", "kind": ")" + long_text +
                                R"("}, "at": "2024-01-01T00:00:00Z", "body": ""}}, )"),
         "JSON error: unknown variant `www"},
        {"a string with a raw line break",
         json_file(text_t1, R"("note": ")" + long_text + "\n\", "), "JSON error: invalid string"},
        {"a checkpoint state cut short",
         with_history(checkpoint("c1", R"(, "state": )" + unterminated_state)),
         "JSON error: invalid string"},
    };
    // Failures print the case's name and at most 200 bytes of the message, since the texts
    // themselves run to 200,000 characters.
    for (const Case& c : cases) {
        const std::string message = test::read_error(c.text);
        EXPECT_TRUE(message.starts_with(c.starts)) << c.name << ": " << message.substr(0, 200);
        EXPECT_LT(message.size(), 300u) << c.name;
        // The ellipsis straight after the run of w shows that the quoted data was cut, not merely
        // that the message came out short.
        EXPECT_NE(message.find("www\u2026"), std::string::npos) << c.name << ": " << message;
    }
}

TEST(JsonFileReader, NestingStopsAtItsLimit) {
    // Each level of nodes takes two: the node's object and its children's array.
    const auto nested = [](size_t levels) {
        std::string text;
        for (size_t i = 0; i < levels; ++i)
            text += R"({"type": "seq", "id": "s", "children": [)";
        for (size_t i = 0; i < levels; ++i)
            text += "]}";
        return json_file(text);
    };
    // With the file's own object, 63 levels open 1 + 63 * 2 = 127 brackets and still read; 64
    // levels open 129 and are refused. The 36 characters compared are exactly the message without
    // the position that follows it.
    const file::Loaded deep = read_ok(nested(63));
    EXPECT_EQ(read_error(nested(64)).substr(0, 36), "JSON error: recursion limit exceeded");
    // A bare run of brackets is no penloft file either, yet the nesting limit is what gets
    // reported, so it is enforced while parsing and before the format is looked at.
    EXPECT_EQ(read_error(std::string(200'000, '[')).substr(0, 36),
              "JSON error: recursion limit exceeded");
}

TEST(JsonFileReader, MarkersAreClampedAndKeysOutsideTheirKindSkipped) {
    struct Case {
        std::string node;
        MarkerKind kind;
    };
    // Section levels end up in 1 to 6, with 1 when the key is absent, and item depths in 1 to 9,
    // so 12 becomes 9. A key that the kind does not use is not even checked for its type: "depth":
    // "x" passes on a section. Keys may come before the kind they belong to, a kind may be given
    // by its index (2 is break, 3 is item), and of two kinds the later one counts.
    const std::vector<Case> cases = {
        {R"({"type": "marker", "id": "m", "kind": "section"})", MarkerKind::section(1)},
        {R"({"level": 0, "type": "marker", "kind": "section", "id": "m"})", MarkerKind::section(1)},
        {R"({"type": "marker", "id": "m", "kind": "section", "level": 7})", MarkerKind::section(6)},
        {R"({"type": "marker", "id": "m", "kind": "section", "level": 255, "depth": "x"})",
         MarkerKind::section(6)},
        {R"({"type": "marker", "id": "m", "kind": "item", "ordered": true, "depth": 0})",
         MarkerKind::item(true, 1)},
        {R"({"type": "marker", "id": "m", "depth": 12, "ordered": false, "kind": 3})",
         MarkerKind::item(false, 9)},
        {R"({"type": "marker", "id": "m", "kind": 2, "level": null, "ordered": 1})",
         MarkerKind::line_break()},
        {R"({"type": "marker", "id": "m", "kind": "para", "kind": "break"})",
         MarkerKind::line_break()},
    };
    for (const Case& c : cases) {
        const file::Loaded loaded = read_ok(json_file(c.node));
        const MarkerNode* marker = loaded.document.root.get<MarkerNode>();
        ASSERT_TRUE(marker) << c.node;
        EXPECT_EQ(marker->marker, c.kind) << c.node;
    }
}

TEST(JsonFileReader, IdsMeetOnOneUlidAndCommentUlidTextsStayTheirOwn) {
    const std::string comment_ulid = "01ARZ3NDEKTSV4RRFFQ69G5FAV";
    const file::Loaded loaded = read_ok(json_file(
        R"({"type": "seq", "id": "root", "children": [
            {"type": "text", "id": "t1", "content": "abcdef", "comments": [
                {"id": "c1", "start": 2, "end": 4}, {"id": ")" +
            comment_ulid + R"(", "start": 0, "end": 1}],
             "marks": [{"mark": "strong", "start": 0, "end": 2}, {"mark": {"strong": null}, "start": 2, "end": 3},
                       {"mark": "deleted", "start": 5, "end": 2}]},
            {"type": "alt", "id": "a1", "children": [{"type": "text", "id": "t1", "content": ""}]}]})",
        R"("configuration": {"a1": "t1", "ghost": "nowhere"}, "unknown": [1, {"x": null}],
           "comments": {"c1": {"author": {"name": "A", "kind": "person"}, "at": "2023-11-14 14:00:00+02:00", "body": "x"},
                        ")" +
            comment_ulid + R"(": [["B", {"agent": null}], "2023-11-14T12:00:00Z", "y"]}, )"));
    const Document& doc = loaded.document;
    // The text "t1" names a node in the sequence and another inside the alt, and both must get the
    // same Ulid.
    EXPECT_EQ(doc.root.get<SeqNode>()->children[0].id(),
              doc.root.get<SeqNode>()->children[1].get<AltNode>()->children[0].id());
    const Ulid t1 = doc.root.get<SeqNode>()->children[0].id();
    // The file's own map has to be asked, since another IdMap would give "c1" a different Ulid. If
    // "t1" did not map back to its text, the zero id makes the comparisons below fail.
    const Ulid c1 = loaded.ids.text_for(t1) == "t1"
                        ? const_cast<file::IdMap&>(loaded.ids).ulid_for("c1")
                        : Ulid{};
    // A comment id that is already a Ulid text keeps that value instead of being given a new one.
    const Ulid named = *Ulid::parse(comment_ulid);
    ASSERT_EQ(doc.anchors.at(t1).size(), 2u);
    // Anchors are ordered by their start: the one at 0 comes first although the file lists it
    // after the one at 2.
    EXPECT_EQ(doc.anchors.at(t1)[0].comment, named);
    EXPECT_EQ(doc.anchors.at(t1)[1].comment, c1);
    EXPECT_TRUE(doc.comments.contains(c1));
    EXPECT_TRUE(doc.comments.contains(named));
    // 14:00 at an offset of +02:00 is 12:00 UTC. The text also has a space where RFC 3339 usually
    // shows a T.
    EXPECT_EQ(doc.comments.at(c1).at, (UtcTime{1'699'963'200, 0}));
    // This comment was written as an array, with its author as an array too, so fields are also
    // taken by position.
    EXPECT_EQ(doc.comments.at(named).author.kind, AuthorKind::Agent);
    // The strong ranges 0 to 2 and 2 to 3 touch and become one range, 0 to 3. The deleted range
    // from 5 to 2 runs backwards and is dropped.
    EXPECT_EQ(doc.marks.at(t1), (std::vector<MarkRange>{{0, 3, Mark::Strong}}));
    // The entry for "ghost" stays although neither of its ids names a node.
    EXPECT_EQ(doc.configuration.size(), 2u);
    EXPECT_EQ(loaded.ids.text_for(doc.root.id()), "root");
}

TEST(JsonFileReader, TextsThatShareAnIdHoldEachOfTheirAnchorsOnce) {
    const std::string twice = R"({"type": "text", "id": "t", "content": "ab", "comments": [
        {"id": "c", "start": 1, "end": 2}, {"id": "c", "start": 0, "end": 1}]})";
    const file::Loaded loaded = read_ok(
        json_file(R"({"type": "seq", "id": "s", "children": [)" + twice + ", " + twice + "]}"));
    const Ulid t = loaded.document.root.get<SeqNode>()->children[0].id();
    // Two nodes with two anchors each make four entries under one id; repeats collapse, which
    // leaves two. Without that, each writing and reading would add more, and the texts compared
    // below would differ.
    EXPECT_EQ(loaded.document.anchors.at(t).size(), 2u);
    EXPECT_EQ(loaded.document.anchors.at(t)[0].start, 0u);
    const std::string text = file::write_json(loaded);
    EXPECT_EQ(file::write_json(read_ok(text)), text);
}

TEST(JsonFileReader, RepeatedKeysKeepTheLaterValueInTheFileAndAreRefusedInStates) {
    const file::Loaded loaded = read_ok(
        json_file(R"({"type": "seq", "type": "alt", "id": "a", "children": [], "name": null})"));
    EXPECT_TRUE(loaded.document.root.get<AltNode>());
    // json_file writes its own version 1 before the members, so the 7 is the later value and the
    // one that is judged.
    EXPECT_EQ(read_error(json_file(text_t1, R"("version": 7, )")),
              "unsupported .penloft.json version 7");
    // The pasted content closes the first string and opens a second key, giving
    // "content":"","content":"again" in the state.
    const std::string repeated = state_of(R"(","content":"again)");
    EXPECT_EQ(read_error(with_history(checkpoint("c", ", \"state\": " + repeated))),
              "JSON error: duplicate field `content`");
}

TEST(JsonFileReader, CheckpointStatesAreRebuiltFromEarlierParents) {
    // "abc" is 3 code units of state text around it; "😀" is two.
    const std::string parent = checkpoint("p", ", \"state\": " + state_of("ab\xF0\x9F\x98\x80"
                                                                          "cd"));
    const std::string_view prefix = R"({"structure":{"type":"text","id":"s","content":")";
    // A delta keeps p units from the parent's start and s from its end, with r between them,
    // counted in UTF-16 code units. The prefix is plain ASCII, so its byte size is also its unit
    // count; adding 2 for "ab" lands on the emoji, which takes this unit and the next.
    const size_t emoji = prefix.size() + 2;
    struct Case {
        std::string name;
        std::string delta;
        std::string content;
    };
    // With p at the emoji and s at 24, the tail kept is cd"},"configuration":{}} and the emoji's
    // two units give way to "--". With p one further, half of the emoji is kept and reads as
    // U+FFFD. A p of 99999 keeps the whole parent, so the X lands after finished JSON and the file
    // is refused.
    const std::vector<Case> cases = {
        {"a prefix beyond the parent keeps it whole", R"({"p": 99999, "s": 5, "r": "X"})",
         "(no text)"},
        {"a cut surrogate pair reads as U+FFFD",
         R"({"p": )" + std::to_string(emoji + 1) +
             R"(, "s": 0, "r": "Z\"},\"configuration\":{}}"})",
         "ab\xEF\xBF\xBDZ"},
        {"the replacement between kept ends",
         R"({"p": )" + std::to_string(emoji) + R"(, "s": 24, "r": "--"})", "ab--cd"},
    };
    for (const Case& c : cases) {
        const std::string text = with_history(
            parent + ", " + checkpoint("k", R"(, "parentId": "p", "delta": )" + c.delta), R"("k")");
        auto loaded = file::read_json(text);
        // In this table "(no text)" marks a delta whose rebuilt state must not read at all.
        if (c.content == "(no text)") {
            EXPECT_FALSE(loaded) << c.name;
            continue;
        }
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().message();
        ASSERT_EQ(loaded->history->checkpoints.size(), 2u) << c.name;
        EXPECT_EQ(content_of(loaded->history->checkpoints[1].state), c.content) << c.name;
        EXPECT_EQ(loaded->history->current, loaded->history->checkpoints[1].id);
    }
}

TEST(JsonFileReader, CheckpointsWithoutAPlaceAreLeftOut) {
    const std::string delta = R"(, "delta": {"p": 0, "s": 0, "r": "x"})";
    // Just "p" can be kept: the late child names a parent that comes after it, the orphan has a
    // delta but no parent, and the bare one has neither state nor delta. They are dropped without
    // failing the read.
    const file::Loaded loaded = read_ok(with_history(
        checkpoint("late-child", R"(, "parentId": "p")" + delta) + ", " +
            checkpoint("orphan", delta) + ", " + checkpoint("bare", "") + ", " +
            R"({"id": "p", "timestamp": -1, "excerpt": "", "auto": true, "parentId": null, "name": null, "state": )" +
            state_of("x") + "}",
        R"("nowhere")"));
    ASSERT_EQ(loaded.history->checkpoints.size(), 1u);
    const file::LoadedCheckpoint& kept = loaded.history->checkpoints[0];
    EXPECT_EQ(loaded.ids.text_for(kept.id), "p");
    // Timestamps are milliseconds and the fraction never goes negative, so -1 becomes second -1
    // plus 999,000,000 nanoseconds.
    EXPECT_EQ(kept.at, (UtcTime{-1, 999'000'000}));
    // A current id that matches no checkpoint is still kept as an id of its own, neither cleared
    // nor moved to the checkpoint that is left.
    EXPECT_TRUE(loaded.history->current);
    EXPECT_NE(*loaded.history->current, kept.id);
}

TEST(JsonFileReader, RebuiltStatesAreCappedByTheFileSize) {
    // One state of 16 KiB and many small deltas that each rebuild all of it.
    std::string checkpoints =
        checkpoint("p", ", \"state\": " + state_of(std::string(1 << 14, 'a')));
    for (int i = 0; i < 40; ++i)
        checkpoints +=
            ", " + checkpoint("k" + std::to_string(i),
                              R"(, "parentId": "p", "delta": {"p": 99999999, "s": 0, "r": ""})");
    const std::string text = with_history(checkpoints);
    // Each delta keeps the whole parent state of about 16,450 characters, so 40 of them rebuild
    // some 658,000 from a file of roughly 21,500 bytes. With the fixed allowance at 0, 8 per file
    // byte permits about 172,000 and the read is refused; 64 permits about 1,376,000 and it
    // passes.
    const file::ReadLimits small{.rebuilt_state_bytes = 0, .rebuilt_state_bytes_per_file_byte = 8};
    auto refused = file::read_json(text, small);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "JSON error: the checkpoint states rebuild to more than the file can hold");
    const file::ReadLimits enough{.rebuilt_state_bytes = 0,
                                  .rebuilt_state_bytes_per_file_byte = 64};
    EXPECT_TRUE(file::read_json(text, enough));
}

TEST(JsonFileReader, TimesOfEveryYearTheWriterWritesReadBack) {
    // The times are the last second before year 1, a day in a negative year, the first second of
    // year 10000, and two about 253,000 years either side of 1970. The 5 nanoseconds must survive
    // as well.
    for (const int64_t seconds :
         {int64_t{-62'135'596'801}, int64_t{-62'167'219'200} - 86400 * 366,
          int64_t{253'402'300'800}, int64_t{-8'000'000'000'000}, int64_t{8'000'000'000'000}}) {
        file::Loaded loaded = read_ok(json_file(text_t1));
        loaded.document.comments[Ulid{1, 2}] =
            Comment{Author{"A", AuthorKind::Person}, UtcTime{seconds, 5}, "", {}, std::nullopt};
        const file::Loaded back = read_ok(file::write_json(loaded));
        ASSERT_EQ(back.document.comments.size(), 1u);
        EXPECT_EQ(back.document.comments.begin()->second.at, (UtcTime{seconds, 5}))
            << rfc3339_text(UtcTime{seconds, 5});
    }
    EXPECT_EQ(rfc3339_text(UtcTime{253'402'300'800, 0}), "+10000-01-01T00:00:00Z");
    // There is a year 0, so the day before it starts belongs to year -1.
    EXPECT_EQ(rfc3339_text(UtcTime{-62'167'219'200 - 86400, 0}), "-0001-12-31T00:00:00Z");
}

TEST(IdMap, MapsTextsBothWaysAndCarriesThem) {
    file::IdMap ids;
    const Ulid t1 = ids.ulid_for("t1");
    EXPECT_EQ(ids.ulid_for("t1"), t1);
    // A Ulid does not follow from the text alone: another map gives the same text a different one.
    EXPECT_NE(file::IdMap{}.ulid_for("t1"), t1);
    EXPECT_EQ(ids.text_for(t1), "t1");
    EXPECT_EQ(ids.text_for(id(5)), id(5).to_string());
    file::IdMap empty;
    // The second id has no text in this map, so there is nothing to carry and no entry is made.
    empty.carry(id(6), id(5));
    EXPECT_TRUE(empty.empty());
    ids.carry(id(6), id(5));
    EXPECT_EQ(ids.text_for(id(6)), id(6).to_string());
    // Carrying copies the text to the new id and leaves the old one its own, so two ids can then
    // share "t1".
    ids.carry(id(6), t1);
    EXPECT_EQ(ids.text_for(id(6)), "t1");
    EXPECT_EQ(ids.text_for(t1), "t1");
}

}  // namespace
}  // namespace penloft::core
