/*
 * Checks the JSON text made from a loaded document, mostly by searching it for exact fragments. A
 * Loaded comes either from reading text with read_ok or from the builders below, goes through
 * file::write_json, and the result is compared as text, read back in, or compared with what Python
 * prints for the same data. One test calls file::write_node directly, so that single nodes can be
 * checked in compact layout. Key order, indentation and the missing final newline all count,
 * because several checks compare whole texts.
 */
#include "penloft/core/format/json_file_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "json_file_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Compared byte for byte after a round trip, so the key order, the two-space indent and the
// absence of a newline after the last brace are all part of the expectation. The ids are short
// names rather than ULID texts, which shows that names from the file survive being written back.
constexpr std::string_view example_file = R"({
  "format": "penloft",
  "version": 1,
  "structure": {
    "type": "seq",
    "id": "root",
    "children": [
      {
        "type": "marker",
        "id": "m1",
        "kind": "para"
      },
      {
        "type": "text",
        "id": "t1",
        "content": ""
      }
    ]
  },
  "configuration": {}
})";

// The members after the document start out empty. Tests that need ids, starred configurations or a
// history set them on the result.
file::Loaded loaded_of(Document doc) {
    return file::Loaded{std::move(doc), {}, {}, {}};
}

UtcTime at(int64_t seconds, uint32_t nanos = 0) {
    return UtcTime{seconds, nanos};
}

// A document with every kind of node, a comment thread, marks, starred configurations and a
// history whose states go both in full and as deltas.
file::Loaded rich_document() {
    Document doc =
        document(seq(1, {section(2, 2),
                         text(3, "Tab\there \"quoted\" \\ \x01 caf\xC3\xA9 a/b \xF0\x9F\x98\x80"),
                         item(4, false, 1), section(5, 1), line_break(6),
                         alt(7, {text(8, "short"), text(9, "long")}), para(10), text(11, "")}),
                 {{7, 9}});
    // Index 5 is the alt with id 7. A child added in front of it in the list above shifts this
    // index, here and on the next line.
    doc.root.get<SeqNode>()->children[5].get<AltNode>()->labels = {std::nullopt, "second"};
    doc.root.get<SeqNode>()->children[5].get<AltNode>()->name = "ending";
    const Ulid comment{0x0190'0000'0000'0000, 42};
    // The times carry a quarter second, no fraction and 7 nanoseconds, so the round trip meets
    // fractions of different lengths.
    doc.comments[comment] =
        Comment{Author{"Ann", AuthorKind::Person},
                at(1'700'000'000, 250'000'000),
                "why?",
                {Reply{Ulid{0x0190'0000'0000'0001, 1}, Author{"Bot", AuthorKind::Agent},
                       at(1'700'000'001), "because"}},
                Resolution{Author{"Ann", AuthorKind::Person}, at(1'700'000'002, 7)}};
    doc.anchors[id(3)] = {CommentAnchor{comment, 0, 3}};
    // Both ranges lie on text 3 and do not overlap: 4 to 8 and 0 to 2.
    add_mark_range(doc.marks, id(3), Mark::Strong, 4, 8);
    add_mark_range(doc.marks, id(3), Mark::Emphasis, 0, 2);
    file::Loaded loaded = loaded_of(doc);
    // The first entry has no name and pairs alt 7 with its take 8, while the document itself was
    // built with the pair 7 and 9. The second has a name and no pairs.
    loaded.starred = {file::Starred{"s1", std::nullopt, {{id(7), id(8)}}},
                      file::Starred{"s2", "best", {}}};
    file::LoadedHistory history;
    // The 200 letters stay the same in every state and each step adds one short text, so a delta
    // between neighbouring states is far smaller than a full state.
    Document state = document(seq(1, {text(3, std::string(200, 'a'))}));
    for (uint64_t n = 0; n < 4; ++n) {
        state.root.get<SeqNode>()->children.push_back(text(100 + n, "word " + std::to_string(n)));
        // The checkpoints form one chain: 1000 has no parent and each later one names the one
        // before it. Only 1001 has a name, and 1000 and 1002 are the ones made automatically. The
        // state is copied in, so later additions to it do not reach earlier checkpoints.
        history.checkpoints.push_back(file::LoadedCheckpoint{
            .id = id(1000 + n),
            .parent = n == 0 ? std::nullopt : std::optional<Ulid>(id(1000 + n - 1)),
            .at = at(static_cast<int64_t>(n) * 60, 1'500'000),
            .name = n == 1 ? std::optional<std::string>("named") : std::nullopt,
            .excerpt = "word",
            .auto_made = n % 2 == 0,
            .state = state});
    }
    history.current = id(1003);
    loaded.history = std::move(history);
    return loaded;
}

TEST(JsonFileWriter, ExampleFileReadsAndWritesBackByteEqual) {
    const file::Loaded loaded = read_ok(example_file);
    EXPECT_EQ(file::write_json(loaded), example_file);
}

// Without names from a file, id(1) is written as its 26-character ULID text. The parts that are
// empty leave no key behind at all, not an empty object or list.
TEST(JsonFileWriter, EmptyIdMapNamesEveryThingByItsUlidText) {
    const file::Loaded loaded = loaded_of(document(seq(1, {text(2, "x")})));
    const std::string text = file::write_json(loaded);
    EXPECT_NE(text.find(R"("id": "00000000000000000000000001")"), std::string::npos) << text;
    EXPECT_EQ(text.find("comments"), std::string::npos);
    EXPECT_EQ(text.find("starred"), std::string::npos);
    EXPECT_EQ(text.find("history"), std::string::npos);
}

TEST(JsonFileWriter, NodesAndValuesTakeTheirWrittenForms) {
    struct Case {
        std::string name;
        DocNode node;
        // Only the end of the written text is compared, so the alt cases can leave out everything
        // before their labels or children.
        std::string_view expected;
    };
    // Labels are matched to takes by position. Two takes with three labels lose "y"; three takes
    // with one label get two nulls; one take whose own label is null writes no labels key, even
    // though a label stands beyond it.
    AltNode labelled{id(1), {text(2, ""), text(3, "")}, {std::nullopt, "x", "y"}, std::nullopt};
    AltNode padded{id(1), {text(2, ""), text(3, ""), text(4, "")}, {"x"}, std::nullopt};
    AltNode unlabelled{id(1), {text(2, "")}, {std::nullopt, "past the takes"}, std::nullopt};
    const std::vector<Case> cases = {
        {"section of level 1 has no level", section(1, 1),
         R"({"type":"marker","id":"00000000000000000000000001","kind":"section"})"},
        {"section of level 2", section(1, 2),
         R"({"type":"marker","id":"00000000000000000000000001","kind":"section","level":2})"},
        {"item always has ordered and depth", item(1, false, 0),
         R"({"type":"marker","id":"00000000000000000000000001","kind":"item","ordered":false,"depth":0})"},
        {"labels cut to the takes", labelled, R"("labels":[null,"x"]})"},
        {"labels filled up to the takes", padded, R"("labels":["x",null,null]})"},
        {"no labels when the takes have none", unlabelled,
         R"("children":[{"type":"text","id":"00000000000000000000000002","content":""}]})"},
        {"escapes", text(1, "\t\"\\\x01\xC3\xA9/\x7F\b\f\n\r"),
         R"("content":"\t\"\\\u0001é/)"
         "\x7F"
         R"(\b\f\n\r"})"},
    };
    for (const Case& c : cases) {
        format::JsonWriter out(format::JsonWriter::Layout::Compact);
        file::write_node(out, c.node, file::IdMap{}, nullptr, nullptr);
        const std::string text = out.take();
        EXPECT_TRUE(text.ends_with(c.expected)) << c.name << ": " << text;
    }
}

TEST(JsonFileWriter, CommentsAreOrderedByIdTextAndTimesKeepTheirFraction) {
    file::Loaded loaded = read_ok(json_file(
        R"({"type": "text", "id": "t1", "content": "abc", "comments": [{"id": "c2", "start": 0, "end": 1}]})",
        R"("comments": {"c2": {"author": {"name": "A", "kind": "person"}, "at": "2023-11-14T12:00:00Z", "body": "b"}}, )"));
    // This id was never read from a file, so it is written as ULID text. That text begins with "0"
    // and sorts before "c2".
    loaded.document.comments[Ulid{1, 1}] = Comment{
        Author{"B", AuthorKind::Agent}, at(1'699'963'200, 250'000'000), "", {}, std::nullopt};
    const std::string text = file::write_json(loaded);
    // The colon and brace after the id match only a key of the comments object, not the place
    // where the text node refers to the comment.
    const size_t ulid_comment = text.find('"' + Ulid{1, 1}.to_string() + "\": {");
    const size_t c2 = text.find(R"("c2": {)");
    ASSERT_NE(ulid_comment, std::string::npos) << text;
    ASSERT_NE(c2, std::string::npos) << text;
    EXPECT_LT(ulid_comment, c2);
    // A quarter second is written with three digits, and a whole second gets no fraction.
    EXPECT_NE(text.find(R"("at": "2023-11-14T12:00:00.250Z")"), std::string::npos);
    EXPECT_NE(text.find(R"("at": "2023-11-14T12:00:00Z",)"), std::string::npos);
    EXPECT_EQ(text.find("replies"), std::string::npos);
    EXPECT_EQ(text.find("resolved"), std::string::npos);
}

TEST(JsonFileWriter, HistoryWritesTimestampsAndNulls) {
    file::Loaded loaded = loaded_of(document(seq(1, {})));
    // A history that is present but empty is still written, unlike an absent one.
    loaded.history = file::LoadedHistory{};
    EXPECT_TRUE(file::write_json(loaded).ends_with(
        "  \"history\": {\n    \"checkpoints\": [],\n    \"currentId\": null\n  }\n}"));
    // Timestamps are milliseconds rounded down: 1.5 ms gives 1, and second -1 plus 999 ms is -1000
    // + 999 = -1.
    for (const auto& [time, millis] :
         {std::pair{at(0, 1'500'000), "1"}, std::pair{at(-1, 999'000'000), "-1"}}) {
        loaded.history->checkpoints = {file::LoadedCheckpoint{.id = id(5),
                                                              .parent = {},
                                                              .at = time,
                                                              .name = {},
                                                              .excerpt = "",
                                                              .auto_made = true,
                                                              .state = document(seq(1, {}))}};
        const std::string text = file::write_json(loaded);
        // The comma after the number stops "1" from also matching a longer number such as 1500.
        EXPECT_NE(text.find(std::string("\"timestamp\": ") + millis + ","), std::string::npos)
            << text;
        EXPECT_NE(text.find("\"parentId\": null,"), std::string::npos);
        EXPECT_NE(text.find("\"name\": null,"), std::string::npos);
    }
}

TEST(JsonFileWriter, ReadIdsAreWrittenBackAndCarriedToNewUlids) {
    file::Loaded loaded = read_ok(example_file);
    SeqNode& root = *loaded.document.root.get<SeqNode>();
    // Taken before the next line replaces the node, since the old id is needed to carry its file
    // name over.
    const Ulid old_text = root.children[1].id();
    root.children[1] = text(77, "");
    loaded.ids.carry(id(77), old_text);
    // Nothing is carried for this id, so it falls back to ULID text: 78 is 2 * 32 + 14, which ends
    // in "2E".
    root.children.push_back(para(78));
    const std::string text = file::write_json(loaded);
    EXPECT_NE(text.find(R"("id": "t1")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("id": "0000000000000000000000002E")"), std::string::npos) << text;
}

TEST(JsonFileWriter, RichDocumentReadsBackEqual) {
    const file::Loaded loaded = rich_document();
    const std::string text = file::write_json(loaded);
    const file::Loaded back = read_ok(text);
    // Equality is judged on the second written text, not on the values themselves.
    EXPECT_EQ(file::write_json(back), text);
    ASSERT_TRUE(back.history);
    EXPECT_EQ(back.history->checkpoints.size(), 4u);
    // Makes sure the round trip above really went through a delta.
    EXPECT_NE(text.find("\"delta\": {"), std::string::npos);
}

TEST(JsonFileWriter, AnIndependentPrettyPrinterReproducesOurBytes) {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    const std::filesystem::path dir =
        std::filesystem::path(testing::TempDir()) / "penloft_json_print";
    std::filesystem::create_directories(dir);
    const std::vector<file::Loaded> files = {rich_document(), read_ok(example_file),
                                             loaded_of(document(seq(1, {})))};
    // One run of python3 over every file: it starts slowly.
    std::string command =
        "python3 -c 'import json,sys\n"
        "for i, o in zip(sys.argv[1::2], sys.argv[2::2]):\n"
        "    v = json.load(open(i, encoding=\"utf-8\"))\n"
        "    open(o, \"w\", encoding=\"utf-8\", newline=\"\").write(json.dumps(v, indent=2, "
        "ensure_ascii=False))'";
    std::vector<std::string> ours;
    for (size_t i = 0; i < files.size(); ++i) {
        ours.push_back(file::write_json(files[i]));
        const auto in = dir / ("in" + std::to_string(i) + ".json");
        // Binary mode keeps the bytes unchanged, and the temporary stream closes at the end of the
        // statement, so the file is complete before Python opens it.
        std::ofstream(in, std::ios::binary) << ours.back();
        // The script takes its arguments in pairs, input then output, so the order here matters.
        // The quotes keep a path with spaces in one piece.
        command += " '" + in.string() + "' '" + (dir / ("out" + std::to_string(i))).string() + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        std::stringstream theirs;
        theirs << std::ifstream(dir / ("out" + std::to_string(i)), std::ios::binary).rdbuf();
        EXPECT_EQ(theirs.str(), ours[i]) << "file " << i;
    }
}

}  // namespace
}  // namespace penloft::core
