// Where typed text goes next to style anchors (the expand rules), the mark range built on it,
// and the leaf cache, which must give the rule's answer wherever it answers.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"
#include "vorn/state/richtext/richtext_state_loader.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::entities;
using testing::kExpandAfter;
using testing::kExpandBefore;
using testing::kExpandBoth;
using testing::kExpandNone;

// The styles the cases use, by key: bold expands after, link neither way.
StyleOpRef op_for(std::string_view key) {
    static const std::map<std::string, StyleOpRef, std::less<>> ops = [] {
        std::map<std::string, StyleOpRef, std::less<>> out;
        const auto add = [&](std::string name, VornValue value, TextStyleInfo info) {
            const auto lamport = static_cast<Lamport>(100 + out.size());
            out.emplace(name, testing::style_op(name, std::move(value), info, lamport, 9,
                                                static_cast<Counter>(2 * out.size())));
        };
        add("bold", VornValue::from_bool(true), kExpandAfter);
        add("link", VornValue::from_bool(true), kExpandNone);
        add("before", VornValue::from_bool(true), kExpandBefore);
        add("both", VornValue::from_bool(true), kExpandBoth);
        add("unset", VornValue::null(), kExpandBoth);
        add("off", VornValue::from_bool(false), kExpandBoth);
        return out;
    }();
    return ops.find(key)->second;
}

// A state built from tokens: "<key>" and "</key>" are anchors, anything else one text chunk
// (of its own peer, so that nothing merges). The leaf cache starts empty.
RichtextState build(const std::vector<std::string>& tokens) {
    RichtextStateLoader loader;
    testing::TextBuffer buffer;
    PeerID peer = 50;
    for (const std::string& token : tokens) {
        if (token.starts_with("</")) {
            loader.push(StyleAnchor{op_for(token.substr(2, token.size() - 3)), AnchorType::End});
        } else if (token.starts_with("<")) {
            loader.push(StyleAnchor{op_for(token.substr(1, token.size() - 2)), AnchorType::Start});
        } else {
            loader.push(TextChunk(buffer.add(token), {peer++, 0, 0}));
        }
    }
    return RichtextState::from_loader(std::move(loader));
}

struct InsertCase {
    const char* name;
    std::vector<std::string> tokens;
    PosUnit unit;
    uint64_t pos;
    uint64_t entity;
};

const InsertCase kInsertCases[] = {
    {"end of a style that expands after", {"<bold>", "a", "</bold>", "b"}, PosUnit::Unicode, 1, 2},
    {"end of a style that does not expand",
     {"<link>", "a", "</link>", "b"},
     PosUnit::Unicode,
     1,
     3},
    {"start of a style that does not expand before",
     {"<bold>", "a", "</bold>", "b"},
     PosUnit::Unicode,
     0,
     0},
    {"start of a style that expands before",
     {"<before>", "a", "</before>", "b"},
     PosUnit::Unicode,
     0,
     1},
    {"start of a style that expands both ways",
     {"<both>", "a", "</both>", "b"},
     PosUnit::Unicode,
     0,
     1},
    {"start of a null style", {"a", "<unset>", "b", "</unset>"}, PosUnit::Unicode, 1, 1},
    {"start of a style set to false", {"a", "<off>", "b", "</off>"}, PosUnit::Unicode, 1, 1},
    {"between a link end and a bold start",
     {"<link>", "a", "</link>", "<bold>", "b", "</bold>"},
     PosUnit::Unicode,
     1,
     3},
    {"between a bold end and a link start",
     {"<bold>", "a", "</bold>", "<link>", "b", "</link>"},
     PosUnit::Unicode,
     1,
     2},
    {"end of the text after a link end", {"a", "<link>", "b", "</link>"}, PosUnit::Unicode, 2, 4},
    {"end of the text after a bold end", {"a", "<bold>", "b", "</bold>"}, PosUnit::Unicode, 2, 3},
    {"inside a chunk", {"<link>", "abc", "</link>"}, PosUnit::Unicode, 2, 3},
    {"entity before a start anchor", {"a", "<bold>", "b", "</bold>"}, PosUnit::Entity, 1, 1},
    {"entity after a start anchor", {"a", "<bold>", "b", "</bold>"}, PosUnit::Entity, 2, 2},
    {"entity after an end anchor",
     {"<bold>", "a", "</bold>", "<link>", "b", "</link>"},
     PosUnit::Entity,
     3,
     3},
    {"a byte inside a character", {"\xC3\xA9", "<bold>", "x", "</bold>"}, PosUnit::Bytes, 1, 1},
    {"a UTF-16 unit inside a pair",
     {"\xF0\x9F\x98\x80", "<before>", "x", "</before>"},
     PosUnit::Utf16,
     1,
     2},
    {"event unit", {"<bold>", "a", "</bold>", "b"}, PosUnit::Event, 1, 2},
};

TEST(RichtextInsertPos, AnchorRuleTable) {
    for (const InsertCase& c : kInsertCases) {
        RichtextState state = build(c.tokens);
        EXPECT_EQ(state.find_text_insert_pos(c.pos, c.unit).entity_index, c.entity) << c.name;
        // Asked again, from the leaf the first answer cached.
        EXPECT_EQ(state.find_text_insert_pos(c.pos, c.unit).entity_index, c.entity) << c.name;
    }
}

// Whatever leaf an earlier question left in the cache, the answer is the rule's.
TEST(RichtextInsertPos, TheCachedLeafNeverChangesTheAnswer) {
    for (const InsertCase& c : kInsertCases) {
        for (const PosUnit unit :
             {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16, PosUnit::Event, PosUnit::Entity}) {
            RichtextState fresh = build(c.tokens);
            const uint64_t len = fresh.len(unit);
            for (uint64_t pos = 0; pos <= len; ++pos) {
                const InsertPos expected = build(c.tokens).find_text_insert_pos(pos, unit);
                for (uint64_t earlier = 0; earlier <= len; ++earlier) {
                    RichtextState state = build(c.tokens);
                    state.find_text_insert_pos(earlier, unit);
                    ASSERT_EQ(state.find_text_insert_pos(pos, unit).entity_index,
                              expected.entity_index)
                        << c.name << ", " << debug(unit) << " " << pos << " after " << earlier;
                }
            }
        }
    }
}

TEST(RichtextInsertPos, EmptyTextAnswersZeroWithoutACursor) {
    RichtextState state;
    EXPECT_EQ(state.find_text_insert_pos(0, PosUnit::Unicode), (InsertPos{0, std::nullopt}));
    const MarkRange range = state.entity_range_for_mark(0, 0, PosUnit::Unicode);
    EXPECT_EQ(range.start, 0u);
    EXPECT_EQ(range.end, 0u);
    EXPECT_EQ(range.elem, nullptr);
    EXPECT_FALSE(state.cached_leaf_start(PosUnit::Entity).has_value());
}

// The leaf that took the last typed text is "b", right after </bold>: typing at the end of
// the bold text still goes inside the bold style.
TEST(RichtextInsertPos, TypingAfterTheCachedLeafKeepsTheStyleRule) {
    RichtextState state = build({"<bold>", "a", "</bold>"});
    testing::Typist typist(3);
    typist.insert_at(state, 3, "b");
    ASSERT_EQ(state.cached_leaf_start(PosUnit::Entity), 3u);
    EXPECT_EQ(state.find_text_insert_pos(1, PosUnit::Unicode).entity_index, 2u);
    typist.type(state, 1, "x");
    EXPECT_EQ(entities(state), "<bold>ax</bold>b");
    EXPECT_EQ(testing::delta_text(state.get_delta()), "ax{bold=Bool(true)}|b");
}

// The same keystrokes at style edges, once with the leaf cache at work and once with the
// cache emptied before every keystroke, give the same text with the same styles.
TEST(RichtextInsertPos, TypingGivesTheSameStylesWithAndWithoutTheCache) {
    struct Keystroke {
        uint64_t pos;
        const char* text;
        PosUnit unit = PosUnit::Unicode;
    };
    struct Case {
        const char* name;
        std::vector<std::string> tokens;
        std::vector<Keystroke> keys;
    };
    const Case cases[] = {
        {"on at the end of bold", {"<bold>", "a", "</bold>", "b"}, {{1, "x"}, {2, "y"}, {3, "z"}}},
        {"on at the end of a link", {"<link>", "a", "</link>", "b"}, {{1, "x"}, {2, "y"}}},
        {"back at the start of bold",
         {"a", "<bold>", "b", "</bold>"},
         {{1, "x"}, {1, "y"}, {2, "z"}}},
        {"between two styles",
         {"<bold>", "a", "</bold>", "<link>", "b", "</link>"},
         {{1, "x"}, {2, "y"}, {1, "z"}, {4, "w"}}},
        {"into a style that expands before",
         {"a", "<before>", "b", "</before>"},
         {{1, "x"}, {1, "y"}, {3, "z"}}},
        {"after the cached leaf of the end",
         {"<bold>", "a", "</bold>", "b"},
         {{2, "q"}, {1, "x"}, {2, "y"}, {1, "z"}}},
        {"before a null style", {"a", "<unset>", "b", "</unset>"}, {{1, "x"}, {2, "y"}}},
        // The cached leaf starts right after </bold>, which keeps typed text before it.
        {"back at the start of a leaf after bold",
         {"<bold>", "a", "</bold>"},
         {{3, "b", PosUnit::Entity}, {1, "x"}}},
        // The cached leaf ends right before </link>, which lets typed text pass it.
        {"on at the end of a leaf inside a link",
         {"<link>", "</link>"},
         {{1, "a", PosUnit::Entity}, {1, "b"}, {2, "c"}}},
    };
    for (const Case& c : cases) {
        RichtextState cached = build(c.tokens);
        RichtextState discarded = build(c.tokens);
        testing::Typist a(7);
        testing::Typist b(7);
        for (const Keystroke& key : c.keys) {
            a.type(cached, key.pos, key.text, key.unit);
            discarded.ensure_style_ranges();  // empties the leaf cache
            b.type(discarded, key.pos, key.text, key.unit);
        }
        EXPECT_EQ(entities(cached), entities(discarded)) << c.name;
        EXPECT_EQ(testing::delta_text(cached.get_delta()),
                  testing::delta_text(discarded.get_delta()))
            << c.name;
        cached.check();
    }
}

TEST(RichtextInsertPos, MarkRangeEndsWhereTheRuleSays) {
    // Link on both characters of one element; the end's question is answered next to the
    // start's cached leaf, at its far end, before </link>: still after it, as the rule says.
    RichtextState state = build({"<link>", "ab", "</link>"});
    const MarkRange range = state.entity_range_for_mark(1, 2, PosUnit::Unicode);
    EXPECT_EQ(range.start, 2u);
    EXPECT_EQ(range.end, 4u);
    ASSERT_NE(range.elem, nullptr);  // link's run covers both anchors
    EXPECT_TRUE(range.elem->has_style_value("link", VornValue::from_bool(true)));

    RichtextState bold = build({"<bold>", "ab", "</bold>", "c"});
    const MarkRange inside = bold.entity_range_for_mark(0, 2, PosUnit::Unicode);
    EXPECT_EQ(inside.start, 0u);
    EXPECT_EQ(inside.end, 3u);
    ASSERT_NE(inside.elem, nullptr);
    EXPECT_TRUE(inside.elem->has_style_value("bold", VornValue::from_bool(true)));
    EXPECT_EQ(bold.entity_range_for_mark(0, 3, PosUnit::Unicode).elem, nullptr);
}

TEST(RichtextInsertPos, CacheKnowsItsLeafInEveryUnit) {
    RichtextState state;
    testing::Typist typist;
    typist.type(state, 0, "a\xC3\xA9");
    typist.mark(state, 0, 2, "bold", VornValue::from_bool(true), kExpandAfter);
    typist.type(state, 2, "\xF0\x9F\x98\x80z");  // stays inside bold, in a leaf of its own
    ASSERT_EQ(entities(state), "<bold>a\xC3\xA9\xF0\x9F\x98\x80z</bold>");
    EXPECT_EQ(state.cached_leaf_start(PosUnit::Entity), 3u);
    EXPECT_EQ(state.cached_leaf_start(PosUnit::Unicode), 2u);
    EXPECT_EQ(state.cached_leaf_start(PosUnit::Event), 2u);
    EXPECT_EQ(state.cached_leaf_start(PosUnit::Bytes), 3u);
    EXPECT_EQ(state.cached_leaf_start(PosUnit::Utf16), 2u);
    EXPECT_EQ(state.cursor_from_cache(4, PosUnit::Entity)->offset, 1u);
    EXPECT_EQ(state.cursor_from_cache(7, PosUnit::Bytes)->offset, 1u);
    EXPECT_EQ(state.cursor_from_cache(5, PosUnit::Utf16)->offset, 2u);
    EXPECT_FALSE(state.cursor_from_cache(3, PosUnit::Utf16).has_value());  // inside the pair
    EXPECT_FALSE(state.cursor_from_cache(1, PosUnit::Unicode).has_value());
    EXPECT_FALSE(state.cursor_from_cache(5, PosUnit::Unicode).has_value());
    // Any other change empties the cache.
    state.drain_by_entity_index(0, 1);
    EXPECT_FALSE(state.cached_leaf_start(PosUnit::Entity).has_value());
}

}  // namespace
}  // namespace vorn::richtext
