/*
 * Pins down the JSON text of a copied fragment: what the writer emits, which looser forms the
 * reader takes, what it refuses, and how a fragment is cleaned before pasting. Text goes through
 * fragment_from_json to a Fragment and back through fragment_to_json, and small builders wrap one
 * node in the text around it. Reading and checking are separate steps: the reader judges layout,
 * size and nesting, while checked_fragment judges whether ids, choices, marks and labels fit the
 * nodes.
 */
#include "penloft/core/format/fragment.h"

#include <gtest/gtest.h>

#include "doc_builders.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// The keys stand in the writer's order without spaces, since the text is compared byte for byte.
// The mark 5 to 9 covers "fell" in "Rain fell.", the end being exclusive.
constexpr std::string_view example_fragment =
    R"({"nodes":[{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":"Rain fell."},{"type":"alt","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B1","children":[{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B2","content":"short"},{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B3","content":"long"}],"labels":[null,"second"]}],"configuration":{"01J0D5Z2K4M6P8R0T2V4X6Z8B1":"01J0D5Z2K4M6P8R0T2V4X6Z8B3"},"marks":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":[{"mark":"strong","range":{"start":5,"end":9}}]}})";

// A refused text fails the test but yields an empty Fragment, so the failed result is never
// dereferenced.
Fragment read_ok(std::string_view text) {
    auto fragment = fragment_from_json(text);
    EXPECT_TRUE(fragment) << fragment.error() << "\n" << text;
    return fragment ? std::move(*fragment) : Fragment{};
}

// A fragment text holding `node` alone.
std::string nodes_of(std::string_view node) {
    return std::string(R"({"nodes":[)") + std::string(node) + "]}";
}

constexpr std::string_view ulid_a = "01J0D5Z2K4M6P8R0T2V4X6Z8B0";

// `rest` goes in straight after the id, so it must be empty or start with its own comma.
std::string node_with(std::string_view rest) {
    return std::string(R"({"type":"marker","id":")") + std::string(ulid_a) + "\"" +
           std::string(rest) + "}";
}

TEST(Fragment, ExampleReadsAndWritesBackByteEqual) {
    const Fragment fragment = read_ok(example_fragment);
    ASSERT_EQ(fragment.nodes.size(), 2u);
    EXPECT_EQ(fragment_to_json(fragment), example_fragment);
    // The writer puts out all three keys even when empty, though the reader needs only "nodes".
    EXPECT_EQ(fragment_to_json(Fragment{}), R"({"nodes":[],"configuration":{},"marks":{}})");
}

TEST(Fragment, WrittenFragmentsReadBackEqual) {
    Fragment fragment;
    fragment.nodes = {section(1, 1), section(2, 2), item(3, false, 1),
                      text(4, "say \"hi\"\n\xC3\xA9"), seq(5, {line_break(6), alt(7, {})})};
    fragment.nodes[4].get<SeqNode>()->children[1].get<AltNode>()->name = "n";
    fragment.marks[id(4)] = {MarkRange{9, 10, Mark::Underline}};
    const std::string text = fragment_to_json(fragment);
    // A section of level 1 is written without its level; level 2 below has it.
    EXPECT_NE(text.find(R"("kind":"section"},)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("kind":"section","level":2})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("kind":"item","ordered":false,"depth":1})"), std::string::npos);
    EXPECT_NE(text.find(R"("content":"say \"hi\"\n)"
                        "\xC3\xA9\""),
              std::string::npos);
    EXPECT_EQ(read_ok(text), fragment);
}

TEST(Fragment, ReaderAcceptsTheGenericForms) {
    struct Case {
        std::string text;
        size_t nodes;
    };
    const std::string lower(ulid_a.size(), '0');
    // Arrays may stand for objects, with the fields in order, and a number for a type or kind name
    // in some places. Unknown keys may even repeat, ids may be in lower case, "type" may come
    // last, and fields that the marker's kind does not use are not checked, such as a level of "a"
    // on a break.
    const std::vector<Case> cases = {
        {R"({"nodes":[]})", 0},
        {R"({"nodes":[],"extra":5,"extra":6})", 0},
        {R"([[], {}, {}])", 0},
        {nodes_of(node_with(R"(,"level":"a","kind":"break","depth":null)")), 1},
        {nodes_of(R"({"id":"01j0d5z2k4m6p8r0t2v4x6z8b0","content":"","marks":1,"type":"text"})"),
         1},
        {nodes_of(
             R"(["seq","01J0D5Z2K4M6P8R0T2V4X6Z8B0",[[0,"01J0D5Z2K4M6P8R0T2V4X6Z8B1","x"],{"type":2,"id":"01J0D5Z2K4M6P8R0T2V4X6Z8B2","children":[]}]])"),
         1},
        {std::string(
             R"({"nodes":[],"marks":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":[{"mark":{"strong":null},"range":[1,2]},["deleted",{"start":0,"end":1}]]}})"),
         0},
        {nodes_of(node_with(R"(,"kind":1,"level":9)")), 1},
    };
    for (const Case& c : cases) {
        auto fragment = fragment_from_json(c.text);
        ASSERT_TRUE(fragment) << c.text << ": " << fragment.error();
        EXPECT_EQ(fragment->nodes.size(), c.nodes) << c.text;
    }
    // Out-of-range numbers are pulled in, not refused: level 9 becomes 6, and below, depth 0
    // becomes 1.
    EXPECT_EQ(
        read_ok(nodes_of(node_with(R"(,"kind":1,"level":9)"))).nodes[0].get<MarkerNode>()->marker,
        MarkerKind::section(6));
    EXPECT_EQ(read_ok(nodes_of(node_with(R"(,"depth":0,"kind":"item","ordered":true)")))
                  .nodes[0]
                  .get<MarkerNode>()
                  ->marker,
              MarkerKind::item(true, 1));
}

TEST(Fragment, ReaderRefusesWhatBreaksTheLayout) {
    // The limits of that leniency: a known key may not repeat, a range takes no extra key, and
    // names must match in case. A missing "configuration" or "marks" is fine, but a null "marks"
    // is not. The id ending in U fails because ULIDs leave that letter out, and another is one
    // character short of 26.
    const std::vector<std::string> bad = {
        R"({"configuration":{}})",
        R"({"nodes":null})",
        R"({"nodes":[],"nodes":[]})",
        R"({"nodes":[],"marks":null})",
        R"({"nodes":[]} x)",
        R"([[], {}, {}, 4])",
        R"({"nodes":[],"marks":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":[{"mark":"strong","range":{"start":0,"end":1,"x":2}}]}})",
        R"({"nodes":[],"marks":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":[{"mark":"strong","range":{"start":-1,"end":1}}]}})",
        R"({"nodes":[],"configuration":{"01J0D5Z2K4M6P8R0T2V4X6Z8B0":"01J0D5Z2K4M6P8R0T2V4X6Z8BU"}})",
        nodes_of(R"({"type":2,"id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","children":[]})"),
        nodes_of(R"({"Type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":""})"),
        nodes_of(R"({"type":"Text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":""})"),
        nodes_of(R"({"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B","content":""})"),
        nodes_of(R"({"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0"})"),
        nodes_of(R"({"type":"alt","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","children":[],"labels":null})"),
        nodes_of(R"({"type":"seq","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","children":{}})"),
        nodes_of(R"(["marker","01J0D5Z2K4M6P8R0T2V4X6Z8B0","para"])"),
        nodes_of(node_with(R"(,"kind":"section","level":2.5)")),
        nodes_of(node_with(R"(,"kind":"item","ordered":1,"depth":1)")),
        nodes_of(node_with(R"(,"kind":"item","ordered":true)")),
        nodes_of(node_with("")),
        nodes_of(node_with(R"(,"kind":"para","kind":"break")")),
    };
    for (const std::string& text : bad)
        EXPECT_FALSE(fragment_from_json(text)) << text;
    // Each level of nodes nests two deep: the node's object and its children's array.
    const auto nested = [](int levels) {
        std::string text = R"({"nodes":[)";
        for (int i = 0; i < levels; ++i)
            text += R"({"type":"seq","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","children":[)";
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text + "]}";
    };
    // The outer object and its array add two, so 62 levels open 126 and pass, while 63 open 128
    // and are refused.
    EXPECT_TRUE(fragment_from_json(nested(62)));
    EXPECT_FALSE(fragment_from_json(nested(63)));
}

TEST(Fragment, APasteTakesFragmentsUpToItsBoundAndSaysWhyItRefusesMore) {
    constexpr size_t max_fragment_bytes = size_t{16} << 20;
    // One text node whose content fills the text to the byte.
    const auto of_size = [](size_t size) {
        const std::string head =
            R"({"nodes":[{"type":"text","id":"01J0D5Z2K4M6P8R0T2V4X6Z8B0","content":")";
        const std::string tail = R"("}]})";
        // `size` must be at least the length of head and tail together, or the unsigned
        // subtraction wraps.
        return head + std::string(size - head.size() - tail.size(), 'w') + tail;
    };
    const auto at_bound = fragment_from_json(of_size(max_fragment_bytes));
    ASSERT_TRUE(at_bound.has_value()) << at_bound.error();
    EXPECT_EQ(at_bound->nodes.size(), 1u);
    // One byte over the bound already reads as 17 MB, because the size is rounded up.
    EXPECT_EQ(fragment_from_json(of_size(max_fragment_bytes + 1)),
              std::unexpected(std::string(
                  "the copied fragment is 17 MB, more than the 16 MB one paste takes")));
}

TEST(Fragment, OutsideFragmentsAreCheckedBeforeTheyArePasted) {
    Fragment fragment;
    AltNode choice{id(2), {text(3, "ab"), text(4, "")}, {std::nullopt, "x", "y"}, std::nullopt};
    AltNode label_past_takes{id(20), {text(21, "")}, {std::nullopt, "z"}, std::nullopt};
    fragment.nodes = {text(1, "h\xC3\xA9llo"), choice, label_past_takes};
    // Only the first entry survives: 3 is a text and not a choice, and 9 and 102 are not in the
    // fragment.
    fragment.configuration = {{id(2), id(4)}, {id(3), id(1)}, {id(9), id(3)}, {id(2 + 100), id(4)}};
    // The first text has five characters, so 2 to 99 is cut to 2 to 5 and joins 0 to 3 as 0 to 5,
    // while 9 to 12 lies past the end. Marks on the choice and the empty range 1 to 1 go too.
    fragment.marks = {
        {id(1), {{2, 99, Mark::Strong}, {0, 3, Mark::Strong}, {9, 12, Mark::Emphasis}}},
        {id(2), {{0, 1, Mark::Strong}}},
        {id(3), {{1, 1, Mark::Strong}}}};
    auto checked = checked_fragment(fragment);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->configuration, (AltConfiguration{{id(2), id(4)}}));
    EXPECT_EQ(checked->marks, (MarksMap{{id(1), {{0, 5, Mark::Strong}}}}));
    EXPECT_EQ(checked->nodes[1].get<AltNode>()->labels,
              (std::vector<std::optional<std::string>>{std::nullopt, "x"}));
    // Cutting the labels to the single child leaves only an unset one, and a list with no label
    // set becomes empty.
    EXPECT_TRUE(checked->nodes[2].get<AltNode>()->labels.empty());
    // Id 1 is already the first text's, and a repeat is refused outright even when nested in a
    // sequence.
    fragment.nodes.push_back(seq(5, {para(1)}));
    EXPECT_FALSE(checked_fragment(fragment));
}

}  // namespace
}  // namespace penloft::core
