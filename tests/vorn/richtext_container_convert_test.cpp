// Applying diffs to a text container's state while reporting them as event deltas: every case
// is applied both ways, and both must leave the same state; converting also yields the delta.
#include <gtest/gtest.h>

#include "richtext_container_test_support.h"

namespace vorn::richtext_container_test {
namespace PENLOFT_FILE_LOCAL {

// Runs `edit` on a copy made by `make` with apply_diff and on another with
// apply_diff_and_convert; both must end with the same styled text. Returns the converting
// state and the event's form.
template <class Make>
std::pair<RichtextState, std::string> apply_both(const Make& make, const RichtextDiff& diff) {
    RichtextState applied = make();
    RichtextState converted = make();
    applied.apply_diff(diff);
    const std::string event = delta_form(converted.apply_diff_and_convert(diff));
    EXPECT_EQ(styled(applied), styled(converted));
    EXPECT_EQ(entities(applied), entities(converted));
    applied.built().check();
    converted.built().check();
    return {std::move(converted), event};
}

class Abcd : public ::testing::Test {
protected:
    Chunks chunks;
    StyleOpRef op = bold();
    richtext::TextChunk abcd = *chunks.text("abcd").as_text();
    RichtextState plain() const { return state_of({abcd}); }
    // a<bold>bc</bold>d
    RichtextState bold_bc() const {
        RichtextState state = plain();
        RichtextDiff diff;
        diff.push_retain(1);
        diff.push_insert(start_of(op));
        diff.push_retain(2);
        diff.push_insert(end_of(op));
        state.apply_diff(diff);
        return state;
    }
};

TEST_F(Abcd, AStyleOpenedAndClosedInOneDiffCoversItsText) {
    RichtextDiff diff;
    diff.push_retain(1);
    diff.push_insert(start_of(op));
    diff.push_retain(2);
    diff.push_insert(end_of(op));
    auto [state, event] = apply_both([&] { return plain(); }, diff);
    EXPECT_EQ(entities(state), "a<bold>bc</bold>d");
    EXPECT_EQ(styled(state), "a|bc{bold=Bool(true)}|d");
    EXPECT_EQ(event, "r1 r2{bold=Bool(true)}");
    // One for the call, one for the style it closed.
    EXPECT_EQ(state.change_counter(), 2u);
}

TEST_F(Abcd, AnEndFindsItsStartInTheText) {
    const auto start_only = [&] {
        RichtextState state = plain();
        RichtextDiff diff;
        diff.push_retain(1);
        diff.push_insert(start_of(op));
        state.apply_diff(diff);
        return state;
    };
    RichtextDiff diff;
    diff.push_retain(4);
    // An equal op, not the same object.
    diff.push_insert(end_of(bold()));
    auto [state, event] = apply_both(start_only, diff);
    EXPECT_EQ(styled(state), "a|bc{bold=Bool(true)}|d");
    EXPECT_EQ(event, "r1 r2{bold=Bool(true)}");
}

TEST_F(Abcd, AnEndWithoutAStartBeforeItStylesNothing) {
    struct Case {
        const char* name;
        RichtextDiff diff;
        const char* entities;
    };
    std::vector<Case> cases;
    cases.push_back({"nowhere", {}, "ab</bold>cd"});
    cases.back().diff.push_retain(2);
    cases.back().diff.push_insert(end_of(op));
    cases.push_back({"only after it", {}, "a</bold>bc<bold>d"});
    cases.back().diff.push_retain(1);
    cases.back().diff.push_insert(end_of(op));
    cases.back().diff.push_retain(2);
    cases.back().diff.push_insert(start_of(op));
    cases.push_back({"at the very end", {}, "abcd</bold>"});
    cases.back().diff.push_retain(4);
    cases.back().diff.push_insert(end_of(op));
    for (const Case& c : cases) {
        auto [state, event] = apply_both([&] { return plain(); }, c.diff);
        EXPECT_EQ(entities(state), c.entities) << c.name;
        EXPECT_EQ(styled(state), "abcd") << c.name;
        // Only plain retains up to the anchors.
        EXPECT_EQ(event.find('{'), std::string::npos) << c.name << ": " << event;
        // The text stays usable: the anchor goes, and a real style still applies.
        RichtextDiff more;
        const uint64_t at = std::string_view(c.entities).find("</bold>");
        more.push_retain(at);
        more.push_delete(1);
        state.apply_diff(more);
        const richtext::StyleOpRef italic = style("italic", VornValue::from_bool(true), 200);
        const ListOpContent mark = ListOpContent::StyleStart{
            0, 1, InternalString("italic"), VornValue::from_bool(true), italic->info};
        ASSERT_TRUE(state.apply_local_op(mark, {9, 200, 200}).has_value());
        EXPECT_EQ(styled(state), "a{italic=Bool(true)}|bcd") << c.name;
        state.built().check();
    }
}

TEST_F(Abcd, DeletingPlainTextIsARetainAndADelete) {
    RichtextDiff diff;
    diff.push_retain(2);
    diff.push_delete(3);
    const auto make = [&] { return state_of({*chunks.text("abcdefg").as_text()}); };
    auto [after, event] = apply_both(make, diff);
    EXPECT_EQ(plain_text(after), "abfg");
    EXPECT_EQ(event, "r2 d3");
}

TEST_F(Abcd, DeletingAStylesAnchorsReportsTheStyleGone) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> retain_delete;
        const char* styled;
        const char* event;
    };
    // a<bold>bc</bold>d: entities a0 S1 b2 c3 E4 d5. The range reported reaches back over the
    // unstyled run before the style, where a null changes nothing.
    const Case cases[] = {
        {"the end anchor", {{4, 1}}, "abcd", "r3{bold=Null}"},
        {"both anchors", {{1, 1}, {2, 1}}, "abcd", "r3{bold=Null}"},
        {"the end anchor and c", {{3, 2}}, "abd", "r2{bold=Null} d1"},
        // The text keeps the style until its End anchor goes too.
        {"only the start anchor", {{1, 1}}, "a|bc{bold=Bool(true)}|d", "r1"},
    };
    for (const Case& c : cases) {
        RichtextDiff diff;
        for (const auto& [keep, removed] : c.retain_delete) {
            diff.push_retain(keep);
            diff.push_delete(removed);
        }
        auto [state, event] = apply_both([&] { return bold_bc(); }, diff);
        EXPECT_EQ(styled(state), c.styled) << c.name;
        EXPECT_EQ(event, c.event) << c.name;
    }
}

// A style closed early in a diff reports every style in force over its text at that time; a
// style whose anchor the same diff deletes later must still be gone from that text in the event.
TEST_F(Abcd, AStyleRemovedAfterAnotherClosedIsGoneFromItsText) {
    const StyleOpRef link = style("link", VornValue::from_i64(0), 101);
    // a<link>bc</link>d: entities a0 S1 b2 c3 E4 d5.
    const auto link_bc = [&] {
        RichtextState state = plain();
        RichtextDiff diff;
        diff.push_retain(1);
        diff.push_insert(start_of(link));
        diff.push_retain(2);
        diff.push_insert(end_of(link));
        state.apply_diff(diff);
        return state;
    };
    // Bold over b, closed before the link's End anchor goes.
    RichtextDiff diff;
    diff.push_retain(1);
    diff.push_insert(start_of(op));
    diff.push_retain(2);
    diff.push_insert(end_of(op));
    diff.push_retain(1);
    diff.push_delete(1);
    auto [state, event] = apply_both(link_bc, diff);
    EXPECT_EQ(entities(state), "a<bold><link>b</bold>cd");
    EXPECT_EQ(styled(state), "a|b{bold=Bool(true)}|cd");
    EXPECT_EQ(event, "r1 r1{bold=Bool(true),link=Null} r1{link=Null}");
}

TEST_F(Abcd, InsertedTextCarriesTheStylesItLandsIn) {
    Chunks other(2);
    RichtextDiff diff;
    diff.push_retain(3);
    diff.push_insert(other.text("X"));
    diff.push_retain(3);
    diff.push_insert(other.text("Y"));
    auto [state, event] = apply_both([&] { return bold_bc(); }, diff);
    EXPECT_EQ(styled(state), "a|bXc{bold=Bool(true)}|dY");
    EXPECT_EQ(event, "r2 i\"X\"{bold=Bool(true)} r2 i\"Y\"");
}

TEST_F(Abcd, RetainsAloneLeaveDecodedTextUnbuilt) {
    RichtextState state = plain();
    RichtextDiff diff;
    diff.push_retain(3);
    EXPECT_EQ(delta_form(state.apply_diff_and_convert(diff)), "");
    EXPECT_FALSE(state.is_built());
    EXPECT_EQ(state.change_counter(), 1u);
}

}  // namespace
}  // namespace vorn::richtext_container_test
