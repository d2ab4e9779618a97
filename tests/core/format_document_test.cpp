// The Read chunk: exact bytes of small documents, round trips of random ones, and every reason
// a damaged payload gives.
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "byte_literals.h"
#include "doc_builders.h"
#include "penloft/core/format/document.h"
#include "random_documents.h"
#include "tests/data_folder.h"

namespace penloft::core::format::document {
namespace PENLOFT_FILE_LOCAL {

using test::id;

using test::bytes;
using test::concat;

Bytes id_bytes(uint64_t n) {
    Bytes out;
    write_id(out, id(n));
    return out;
}

// A payload from its thirteen (or fewer) sections.
Bytes payload(std::initializer_list<Bytes> sections) {
    // Each section is framed as a block, its length and then its bytes, so an empty section still
    // takes one byte and the later ones keep their places.
    Bytes out;
    for (const Bytes& section : sections)
        write_block(out, section);
    return out;
}

// A section holding a list count of zero. It is one byte long, unlike the {} given to sections
// that store no count of their own and may be wholly empty.
const Bytes no_count = bytes({0});

UtcTime at(int64_t seconds, uint32_t nanos = 0) {
    return {seconds, nanos};
}

TEST(ReadChunk, AnEmptyDocumentIsThirtySevenBytes) {
    const Document doc = test::document(test::seq(1, {}));
    // Kinds and child counts take two bytes each with their lengths: a seq is 1, with 0 children.
    // 0x10 is the length of the ids section, and the sixteen id bytes follow. The last sixteen
    // bytes are the other ten sections: four empty ones of one byte and six zero counts of two. 5
    // + 16 + 16 = 37.
    const Bytes want = concat({bytes({1, 1, 1, 0, 0x10}), id_bytes(1),
                               bytes({0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0})});
    ASSERT_EQ(want.size(), 37u);
    EXPECT_EQ(encode(doc), want);
    EXPECT_EQ(decode(want), doc);
}

TEST(ReadChunk, SectionsHoldTheTreeInPreOrder) {
    Document doc = test::document(
        test::seq(1, {test::section(2, 1), test::text(3, "Hé"),
                      test::alt(4, {test::seq(5, {test::text(6, "a")}), test::text(7, "")}),
                      test::item(8, true, 2), test::line_break(9), test::para(10)}),
        {{4, 7}});
    auto& alt = *doc.root.get<SeqNode>()->children[2].get<AltNode>();
    alt.name = "n";
    alt.labels = {std::nullopt, "L"};
    // Nodes are numbered in pre-order from 0: the root is 0, the alt 3, its seq 4, the item 7.
    // Only the root, the alt and the seq have child counts, here 6, 2 and 1, and only texts have
    // lengths: 3 for "Hé", then 1 and 0. The item shares kind 3 with the para at index 9 and is
    // told apart by the last section. The configuration stores the take as a distance from its
    // alt, 3 + 3 = 6.
    const Bytes want = payload({
        bytes({1, 0x11, 0, 2, 1, 0, 0, 3, 4, 3}),
        bytes({6, 2, 1}),
        concat({id_bytes(1), id_bytes(2), id_bytes(3), id_bytes(4), id_bytes(5), id_bytes(6),
                id_bytes(7), id_bytes(8), id_bytes(9), id_bytes(10)}),
        bytes({3, 1, 0}),
        bytes({'H', 0xC3, 0xA9, 'a'}),
        bytes({2, 'n', 2, 0, 2, 'L'}),
        bytes({1, 3, 3}),  // alt index 3, take index 6
        no_count,
        no_count,
        {},
        no_count,
        no_count,
        bytes({1, 7, 0x12}),  // item at node index 7: ordered, depth 2
    });
    EXPECT_EQ(encode(doc), want);
    EXPECT_EQ(decode(want), doc);
}

TEST(ReadChunk, CommentsAuthorsAnchorsAndMarks) {
    Document doc = test::document(test::seq(1, {test::text(2, "hello"), test::text(3, "x")}));
    // Two authors with one name and different kinds stay two entries in the authors section;
    // comments, replies and the resolution refer to them by index.
    const Author ann{"Ann", AuthorKind::Person};
    const Author bot{"Ann", AuthorKind::Agent};
    doc.comments[id(20)] =
        Comment{ann,
                at(2, 1'500'000),
                "body",
                {Reply{id(30), bot, at(3, 7), "re"}, Reply{id(31), ann, at(2), "x"}},
                Resolution{ann, at(4)}};
    // Comment 21 has no entry in doc.comments, yet an anchor names it. Its id is listed all the
    // same, and the comments section ends with a 0 for it where comment 20 begins with a 1.
    doc.anchors[id(2)] = {CommentAnchor{id(20), 1, 3}, CommentAnchor{id(21), 4, 4}};
    add_mark_range(doc.marks, id(3), Mark::Strong, 0, 1);
    const Bytes encoded = encode(doc);
    EXPECT_EQ(decode(encoded), doc);

    // The first seven sections are the tree and the configuration; skip them and check the six
    // that follow byte by byte.
    Cursor in(encoded);
    for (int s = 0; s < 7; ++s)
        ASSERT_TRUE(read_block(in).has_value());
    // Reply and resolution times count from the comment's own time, 2001 ms: the reply at 3000 ms
    // is +999, zigzag 1998, written 0xCE 0x0F, and the one at 2000 ms is -1, written 1. Ranges
    // store a start and a length, so the anchor from 1 to 3 is 1, 2. Marks put the kind first: 1
    // for Strong, then start 0 and length 1.
    const std::pair<const char*, Bytes> sections[] = {
        {"comment ids", concat({bytes({2}), id_bytes(20), id_bytes(21)})},
        {"authors", bytes({2, 0, 3, 'A', 'n', 'n', 1, 3, 'A', 'n', 'n'})},
        {"comments", concat({bytes({1, 0, 0xA2, 0x1F, 0xA0, 0xC2, 0x1E, 4, 'b', 'o', 'd', 'y', 2}),
                             id_bytes(30), bytes({1, 0xCE, 0x0F, 7, 2, 'r', 'e'}), id_bytes(31),
                             bytes({0, 1, 0, 1, 'x', 1, 0, 0x9E, 0x1F, 0, 0})})},
        {"comment ranges", bytes({1, 1, 2, 0, 1, 2, 1, 4, 0})},
        {"marks", bytes({1, 2, 1, 1, 0, 1})},
        {"items", bytes({0})},
    };
    for (const auto& [name, want] : sections) {
        const auto got = read_block(in);
        ASSERT_TRUE(got.has_value()) << name;
        EXPECT_EQ(Bytes(got->begin(), got->end()), want) << name;
    }
    EXPECT_TRUE(in.at_end());
}

TEST(ReadChunk, RandomDocumentsComeBackEqual) {
    // The seed goes into the failure messages, so that a failing document can be made again on its
    // own.
    for (uint64_t seed : {1, 2, 3, 4, 5, 6, 7, 8}) {
        test::RandomDocuments random(seed);
        const Document doc = random.make(40);
        const auto back = decode(encode(doc));
        ASSERT_TRUE(back.has_value()) << "seed " << seed << ": " << back.error();
        EXPECT_EQ(*back, doc) << "seed " << seed;
    }
}

TEST(ReadChunk, WhatTheWriterLeavesOut) {
    // A configuration whose take is not in the tree, anchors and marks on nodes that are not,
    // and an anchor naming a comment that does not exist.
    Document doc = test::document(test::seq(1, {test::alt(2, {test::text(3, "a")})}), {{2, 99}});
    // The anchor on node 3 stays although comment 40 does not exist, because its node is in the
    // tree. Node 98 is not, so that anchor goes.
    doc.anchors[id(3)] = {CommentAnchor{id(40), 0, 1}};
    doc.anchors[id(98)] = {CommentAnchor{id(41), 0, 1}};
    add_mark_range(doc.marks, id(97), Mark::Emphasis, 0, 1);
    const auto back = decode(encode(doc));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_TRUE(back->configuration.empty());
    EXPECT_TRUE(back->marks.empty());
    EXPECT_TRUE(back->comments.empty());
    ASSERT_EQ(back->anchors.size(), 1u);
    EXPECT_EQ(back->anchors.at(id(3)), doc.anchors.at(id(3)));
}

// A valid payload of one text "ab" under the root, with sections replaced as given.
Bytes with_sections(std::map<int, Bytes> replaced, size_t count = 13) {
    // Kinds, child counts, ids, text lengths and prose come first: a seq with one child, and a
    // text of two bytes. Replacement keys are section numbers and start at 1, hence the index - 1
    // below; a key outside 1 to 13 would write outside the vector.
    std::vector<Bytes> sections = {bytes({1, 0}),
                                   bytes({1}),
                                   concat({id_bytes(1), id_bytes(2)}),
                                   bytes({2}),
                                   bytes({'a', 'b'}),
                                   {},
                                   no_count,
                                   no_count,
                                   no_count,
                                   {},
                                   no_count,
                                   no_count,
                                   no_count};
    for (auto& [index, content] : replaced)
        sections[static_cast<size_t>(index - 1)] = content;
    Bytes out;
    // A smaller count leaves out the last sections, and a replacement given for one of those is
    // not written either.
    for (size_t i = 0; i < count; ++i)
        write_block(out, sections[i]);
    return out;
}

TEST(ReadChunk, ShortPayloadsLackMarksAndItems) {
    const Bytes marks = bytes({1, 1, 1, 1, 0, 1});
    // Node 1 is a text, so these items would be refused with item_not_on_para if section 13 were
    // written. The count of 12 stops before it.
    const Bytes items = bytes({1, 1, 0x01});
    // Without section 13 a marker stays a para; without 12 its marks are gone.
    const auto eleven = decode(with_sections({{12, marks}}, 11));
    ASSERT_TRUE(eleven.has_value()) << eleven.error();
    EXPECT_TRUE(eleven->marks.empty());
    const auto twelve = decode(with_sections({{12, marks}, {13, items}}, 12));
    ASSERT_TRUE(twelve.has_value()) << twelve.error();
    EXPECT_EQ(node_marks(twelve->marks, id(2)), (std::vector<MarkRange>{{0, 1, Mark::Strong}}));
    // Bytes after section 13 are ignored.
    Bytes extra = with_sections({});
    extra.push_back(0x55);
    EXPECT_TRUE(decode(extra).has_value());
}

TEST(ReadChunk, DamagedPayloadsGiveTheirReason) {
    const Bytes two_ids = concat({id_bytes(1), id_bytes(2)});
    struct Case {
        std::string name;
        Bytes payload;
        Reason want;
    };
    // A case breaks one rule and fills in what would otherwise fail earlier: "anchor overflows"
    // also lists a comment, so that the read gets as far as the range. Item indexes add up from
    // the one before: {2, 1, 1, 0, 1} puts two items on node 1, and a step of 2^64 - 1 from 1
    // overflows. The order of checks shows too: "item twice" is reported although node 1 is a
    // text, and a text running past the prose is text_not_on_boundary unless the sum of the
    // lengths itself overflows.
    std::vector<Case> cases = {
        {"nothing", {}, format::reason::ends_early},
        {"ten sections", with_sections({}, 10), format::reason::ends_early},
        {"prose not UTF-8", with_sections({{4, bytes({1})}, {5, bytes({0xFF})}}),
         reason::prose_not_utf8},
        {"item byte 0x0A", with_sections({{13, bytes({1, 1, 0x0A})}}), reason::unknown_item},
        {"item byte 0x20", with_sections({{13, bytes({1, 1, 0x21})}}), reason::unknown_item},
        {"item twice", with_sections({{13, bytes({2, 1, 1, 0, 1})}}), reason::item_twice},
        {"item index overflows",
         with_sections({{13, bytes({2, 1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0x01, 1})}}),
         reason::index_overflows},
        {"ids not sixteen", with_sections({{3, concat({two_ids, bytes({0})})}}),
         reason::ids_not_sixteen},
        {"fewer ids", with_sections({{3, id_bytes(1)}}), reason::fewer_ids},
        {"one id twice", with_sections({{3, concat({id_bytes(1), id_bytes(1)})}}),
         reason::id_twice},
        {"unknown kind", with_sections({{1, bytes({1, 5})}}), reason::unknown_kind},
        {"section level 7", with_sections({{1, bytes({1, 0x17})}}), reason::unknown_kind},
        {"text past prose", with_sections({{4, bytes({3})}}), reason::text_not_on_boundary},
        {"text length overflows",
         with_sections(
             {{1, bytes({1, 0, 0})},
              {2, bytes({2})},
              {3, concat({two_ids, id_bytes(3)})},
              {4, bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})}}),
         reason::text_past_prose},
        {"text inside a character", with_sections({{4, bytes({1})}, {5, bytes({0xC3, 0xA9})}}),
         reason::text_not_on_boundary},
        {"extra kind", with_sections({{1, bytes({1, 0, 0})}}), reason::more_after_root},
        {"extra id", with_sections({{3, concat({two_ids, id_bytes(3)})}}), reason::more_after_root},
        {"extra prose", with_sections({{5, bytes({'a', 'b', 'c'})}}), reason::more_after_root},
        {"item on a text", with_sections({{13, bytes({1, 1, 1})}}), reason::item_not_on_para},
        {"configuration past the nodes", with_sections({{7, bytes({1, 0, 2})}}),
         reason::index_past_last},
        {"configuration overflows",
         with_sections(
             {{7, bytes({1, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01})}}),
         reason::index_overflows},
        {"author kind 2", with_sections({{9, bytes({1, 2, 0})}}), reason::unknown_author_kind},
        {"author name not UTF-8", with_sections({{9, bytes({1, 0, 1, 0xFF})}}),
         format::reason::string_not_utf8},
        {"author not listed",
         with_sections(
             {{8, concat({bytes({1}), id_bytes(9)})}, {10, bytes({1, 0, 0, 0, 0, 0, 0})}}),
         reason::author_not_listed},
        {"anchors on the root", with_sections({{11, bytes({1, 0, 0})}}),
         reason::anchors_not_on_text},
        {"anchors past the nodes", with_sections({{11, bytes({1, 2, 0})}}),
         reason::index_past_last},
        {"anchor names no listed comment", with_sections({{11, bytes({1, 1, 1, 0, 0, 1})}}),
         reason::comment_not_listed},
        {"anchor overflows",
         with_sections({{8, concat({bytes({1}), id_bytes(9)})},
                        {10, bytes({0})},
                        {11, bytes({1, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0x01, 1})}}),
         reason::range_overflows},
        {"marks on the root", with_sections({{12, bytes({1, 0, 0})}}), reason::marks_not_on_text},
        {"marks past the nodes", with_sections({{12, bytes({1, 5, 0})}}), reason::index_past_last},
        {"mark overflows",
         with_sections({{12, bytes({1, 1, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0x01})}}),
         reason::range_overflows},
        {"alt label not UTF-8",
         with_sections({{1, bytes({2, 0})}, {2, bytes({1})}, {6, bytes({0, 1, 2, 0xFF})}}),
         format::reason::string_not_utf8},
        {"comment time nanoseconds",
         with_sections({{8, concat({bytes({1}), id_bytes(9)})},
                        {9, bytes({1, 0, 0})},
                        {10, bytes({1, 0, 0, 0xC0, 0x84, 0x3D})}}),
         format::reason::nanos_past_millisecond},
    };
    // The exact reason is compared, not just the failure, so a case that some earlier check stops
    // does not pass by accident.
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.payload), std::unexpected(c.want)) << c.name;
}

// As deep as the model holds a document, so that every document saved opens again.
TEST(ReadChunk, TheTreeNestsAsDeepAsTheModelBelowTheRoot) {
    // Builds levels + 1 seqs, each the only child of the one before, the last with a count of 0.
    // The root is level 0, so levels counts the nesting below it.
    const auto nested = [](size_t levels) {
        Bytes kinds, counts, ids;
        for (size_t i = 0; i <= levels; ++i) {
            kinds.push_back(1);
            counts.push_back(i == levels ? 0 : 1);
            write_id(ids, id(i + 1));
        }
        return payload({kinds,
                        counts,
                        ids,
                        {},
                        {},
                        {},
                        no_count,
                        no_count,
                        no_count,
                        {},
                        no_count,
                        no_count,
                        no_count});
    };
    EXPECT_TRUE(decode(nested(Error::max_depth)).has_value());
    EXPECT_EQ(decode(nested(Error::max_depth + 1)), std::unexpected(reason::too_deep));
}

TEST(ReadChunk, OddButHarmlessContentIsKeptOrDropped) {
    // A mark byte of 7 and an empty mark range are dropped; an empty anchor stays; a forged
    // anchor order is sorted; a node's second anchor list replaces its first.
    const auto doc = decode(with_sections({{8, concat({bytes({2}), id_bytes(9), id_bytes(10)})},
                                           {10, bytes({0, 0})},
                                           {11, bytes({2, 1, 1, 0, 0, 1, 0, 2, 1, 1, 2, 0, 0, 0})},
                                           {12, bytes({1, 1, 3, 7, 0, 1, 0, 1, 0, 2, 0, 2})}}));
    ASSERT_TRUE(doc.has_value()) << doc.error();
    // The second list names comment index 1 and then 0, and comes back sorted. The anchor on
    // comment 10 has start 1 and length 2, so it ends at 3 though the text "ab" has two bytes:
    // decoding does not cut an anchor to its text.
    EXPECT_EQ(doc->anchors.at(id(2)), (std::vector<CommentAnchor>{{id(9), 0, 0}, {id(10), 1, 3}}));
    EXPECT_EQ(node_marks(doc->marks, id(2)), (std::vector<MarkRange>{{0, 2, Mark::Underline}}));
}

// Inputs the fuzzer found are kept under tests/data/fuzz/penloft_file/: each is refused, or
// decodes to a document that writes back to bytes that decode to it again.
TEST(ReadChunk, FuzzerFindsAreRefusedOrRoundTrip) {
    const std::filesystem::path folder =
        test_data_folder() / "fuzz" / "penloft_file";
    // Counts the inputs so that an empty folder fails the test below instead of passing with
    // nothing checked.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses keep this a variable; without them the line would declare a
        // function named input.
        const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        const auto doc = decode(input);
        if (!doc) continue;
        const Bytes again = encode(*doc);
        const auto back = decode(again);
        ASSERT_TRUE(back.has_value()) << entry.path() << ": " << back.error();
        // The comparison is with again, not with input: decoding may drop odd content, so the
        // first encoding can differ from the file, but from then on the bytes must stay the same.
        EXPECT_EQ(encode(*back), again) << entry.path();
    }
    EXPECT_GT(files, 0u);
    // The loop would also accept this input if it decoded, so its refusal and the reason are
    // pinned here.
    EXPECT_EQ(decode([&] {
                  std::ifstream in(folder / "crash-duplicate-node-ids", std::ios::binary);
                  return Bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
              }()),
              std::unexpected(reason::id_twice));
}

}  // namespace
}  // namespace penloft::core::format::document
