// Editing a rich-text state: text inserts that merge or split chunks, deletes with their
// results, marks as anchor pairs, and a long random run checked against a flat model that
// keeps the styles of every entity.
#include <functional>
#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::entities;
using testing::kExpandAfter;
using testing::kExpandNone;
using testing::Typist;

VornValue yes() {
    return VornValue::from_bool(true);
}

// Typing always happens at the Unicode end, so each character continues the ids of the one before
// and merges into its chunk. The two-byte \xC3\xB6 counts as one position.
TEST(RichtextStateEdit, TypingOnAChunkLeavesOneElement) {
    RichtextState state;
    Typist typist;
    for (const char* c : {"h", "e", "l", "l", "\xC3\xB6", "!"})
        typist.type(state, state.len(PosUnit::Unicode), c);
    EXPECT_EQ(state.elems().size(), 1u);
    EXPECT_EQ(entities(state), "hell\xC3\xB6!");
    // The merged chunk keeps the id of its first character, counter 0, however much is appended.
    EXPECT_EQ(state.elems().elem(*state.elems().first_leaf()).as_text()->id(), (IdFull{1, 0, 0}));
    state.check();
}

// Two typists stand for two peers: text merges only when its ids run on from its neighbour's, and
// these never do.
TEST(RichtextStateEdit, InsertsThatCannotMergeBecomeElements) {
    RichtextState state;
    Typist first(1);
    Typist second(2);
    first.type(state, 0, "bc");
    second.insert_at(state, 0, "a");
    second.insert_at(state, state.len(PosUnit::Entity), "d");
    EXPECT_EQ(entities(state), "abcd");
    EXPECT_EQ(state.elems().size(), 3u);
    // Inside a chunk: split around the new text.
    second.insert_at(state, 2, "X");
    // X lands inside "bc", so one insert adds two elements: a, b, X, c, d where there were a, bc,
    // d.
    EXPECT_EQ(entities(state), "abXcd");
    EXPECT_EQ(state.elems().size(), 5u);
    state.check();
}

// Entity 1 is the start anchor itself, and inserting at its index pushes it right. X then has the
// unstyled "a" on its left and stays plain.
TEST(RichtextStateEdit, TextAtAStartAnchorGoesBeforeIt) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "ab");
    typist.mark(state, 1, 2, "bold", yes(), kExpandAfter);
    ASSERT_EQ(entities(state), "a<bold>b</bold>");
    Typist other(2);
    other.insert_at(state, 1, "X");
    EXPECT_EQ(entities(state), "aX<bold>b</bold>");
    EXPECT_EQ(testing::delta_text(state.get_delta()), "aX|b{bold=Bool(true)}");
}

// Cutting the middle out of one chunk leaves two elements. The callback gets the removed text as
// one piece, and no style is involved.
TEST(RichtextStateEdit, DeletingInsideAChunkCutsItInPlace) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "abcdef");
    std::vector<std::string> removed;
    const DrainResult result = state.drain_by_entity_index(
        2, 2, [&](RichtextElem&& elem) { removed.push_back(testing::entities_of(elem)); });
    EXPECT_EQ(entities(state), "abef");
    ASSERT_EQ(state.elems().size(), 2u);
    const TextChunk& right = *state.elems().elem(*state.elems().last_leaf()).as_text();
    // The right half keeps its original ids: a to d used counters 0 to 3, so "ef" starts at 4.
    EXPECT_EQ(right.id().counter, 4);
    EXPECT_EQ(right.unicode_len(), 2);
    EXPECT_EQ(removed, std::vector<std::string>{"cd"});
    // The range is half-open and in event positions from before the delete.
    EXPECT_EQ(result.deleted_event, (IndexRange{2, 4}));
    EXPECT_FALSE(result.styles_changed);

    // Trimming at the front moves the chunk's id forward, from counter 0 to 1. Trimming at the
    // back, as the next delete does to "ef", only shortens it.
    state.drain_by_entity_index(0, 1);
    EXPECT_EQ(state.elems().elem(*state.elems().first_leaf()).as_text()->id().counter, 1);
    state.drain_by_entity_index(2, 1);
    EXPECT_EQ(entities(state), "be");
    state.check();
}

// The range starts and ends inside chunks, so "ab" and "ef" are cut while the anchors and "cd" go
// whole. Pieces arrive in document order.
TEST(RichtextStateEdit, DeletingAcrossElementsHandsOverEveryPiece) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "abcdef");
    typist.mark(state, 2, 4, "link", yes(), kExpandNone);
    ASSERT_EQ(entities(state), "ab<link>cd</link>ef");
    std::vector<std::string> removed;
    const DrainResult result = state.drain_by_entity_index(
        1, 6, [&](RichtextElem&& elem) { removed.push_back(testing::entities_of(elem)); });
    EXPECT_EQ(entities(state), "af");
    EXPECT_EQ(removed, (std::vector<std::string>{"b", "<link>", "cd", "</link>", "e"}));
    // Six entities go but only four events, b to e: anchors take no room in event positions.
    EXPECT_EQ(result.deleted_event, (IndexRange{1, 5}));
    state.check();
}

// Text "abcd" with link on "bc": a <link> b c </link> d, entities 0 to 5.
class LinkedMiddle : public ::testing::Test {
protected:
    // The tests below use fixed entity indexes: a 0, start anchor 1, b 2, c 3, end anchor 4, d 5.
    // A failed assertion here keeps the test body from running.
    void SetUp() override {
        typist.type(state, 0, "abcd");
        typist.mark(state, 1, 3, "link", yes(), kExpandNone);
        ASSERT_EQ(entities(state), "a<link>bc</link>d");
    }
    RichtextState state;
    Typist typist;
};

// The style run covers entities 1 to 4, both anchors included. Offset 0 at entity 1 shows that it
// begins exactly at the start anchor.
TEST_F(LinkedMiddle, MarkPutsAnchorsAroundTheRangeAndRunsOverBoth) {
    const StyleRangeMap& map = *state.style_ranges();
    const QueryResult at = *style_btree_find_by_entity(map, 1);
    EXPECT_EQ(at.cursor.offset, 0u);
    EXPECT_EQ(map.elem(at.cursor.leaf).len, 4u);
    EXPECT_EQ(map.elem(at.cursor.leaf).styles.size(), 1u);
    EXPECT_TRUE(map.has_key_in_range(1, 5, "link"));
    // Ranges are half-open, so these two check that the run reaches neither "a" nor "d".
    EXPECT_FALSE(map.has_key_in_range(0, 1, "link"));
    EXPECT_FALSE(map.has_key_in_range(5, 6, "link"));
}

// A style lives as long as its end anchor. Once that goes, the op leaves "b" too, although the
// start anchor is still in the tree.
TEST_F(LinkedMiddle, DeletingTheEndAnchorTakesTheStyleAway) {
    const DrainResult result = state.drain_by_entity_index(3, 2);  // c and </link>
    EXPECT_TRUE(result.styles_changed);
    // Affected positions are counted after the delete: a, the start anchor and b remain before the
    // cut, which is 3 entities but 2 events. The start may lie further left than the style did, so
    // it is only bounded.
    EXPECT_EQ(result.affected.end, 3u);
    EXPECT_LE(result.affected.start, 1u);
    EXPECT_EQ(result.affected_event.end, 2u);
    EXPECT_EQ(result.deleted_event, (IndexRange{2, 3}));
    EXPECT_EQ(entities(state), "a<link>bd");
    EXPECT_EQ(testing::delta_text(state.get_delta()), "abd");
}

// The counterpart of the test above: without its start anchor the link still holds on "bc". The
// event range is empty because an anchor is no text.
TEST_F(LinkedMiddle, DeletingOnlyTheStartAnchorKeepsTheStyle) {
    const DrainResult result = state.drain_by_entity_index(1, 1);
    EXPECT_FALSE(result.styles_changed);
    EXPECT_EQ(result.deleted_event, (IndexRange{1, 1}));
    EXPECT_EQ(testing::delta_text(state.get_delta()), "a|bc{link=Bool(true)}|d");
}

// The length counts anchors as well, so both go with the text and nothing is left behind.
TEST_F(LinkedMiddle, DeletingUpToTheEndIsAllowed) {
    state.drain_by_entity_index(0, state.len(PosUnit::Entity));
    EXPECT_TRUE(state.is_empty());
    state.check();
}

// The keys the style runs hold, each once.
std::set<std::string> keys_in_runs(const RichtextState& state) {
    std::set<std::string> keys;
    for (const StyleRangeMap::Elem& elem : *state.style_ranges())
        for (const auto& [key, ops] : elem.styles)
            keys.insert(key.str());
    return keys;
}

// Unmarked over all of it, the link is in force nowhere: its ops stay in the anchors alone,
// and come back to the runs when the unmark goes or the key is set again.
TEST(RichtextStateEdit, AKeyUnmarkedEverywhereLeavesTheRunsUntilItComesBack) {
    // Each case starts from the same doubly marked text, runs its step, then compares the delta
    // and the keys left in the runs.
    struct Case {
        const char* name;
        std::function<void(RichtextState&, Typist&)> then;
        const char* delta;
        std::set<std::string> keys;
    };
    // Entity indexes used by the steps: unmark start 0, a 1, link start 2, b 3, c 4, link end 5, d
    // 6, unmark end 7.
    const std::vector<Case> cases = {
        {"nothing more", [](RichtextState&, Typist&) {}, "abcd", {}},
        {"the unmark's End deleted",
         [](RichtextState& state, Typist&) {
             const DrainResult result = state.drain_by_entity_index(7, 1);
             EXPECT_TRUE(result.styles_changed);
             // With the unmark gone the link is in force again on b and c, entities 3 and 4, so
             // the affected range must cover at least 3 to 5.
             EXPECT_LE(result.affected.start, 3u);
             EXPECT_GE(result.affected.end, 5u);
         },
         "a|bc{link=Bool(true)}|d",
         {"link"}},
        {"the link's End deleted",
         [](RichtextState& state, Typist&) { state.drain_by_entity_index(5, 1); },
         "abcd",
         {}},
        {"linked again over a",
         [](RichtextState& state, Typist& typist) {
             // The new mark wins on "a" only. Since the key is back in the runs, the rest now
             // shows the unmark as an explicit Null, where the first case shows plain text.
             typist.mark(state, 0, 1, "link", yes(), kExpandNone);
         },
         "a{link=Bool(true)}|bcd{link=Null}",
         {"link"}},
        {"typed inside",
         [](RichtextState& state, Typist& typist) { typist.type(state, 2, "x"); },
         "abxcd",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RichtextState state;
        Typist typist;
        typist.type(state, 0, "abcd");
        typist.mark(state, 1, 3, "link", yes(), kExpandNone);
        // The unmark has to come second: the later op wins, so it hides the link on "bc".
        typist.mark(state, 0, 4, "link", VornValue::null(), kExpandNone);
        ASSERT_EQ(entities(state), "<link>a<link>bc</link>d</link>");
        c.then(state, typist);
        EXPECT_EQ(testing::delta_text(state.get_delta()), c.delta);
        EXPECT_EQ(keys_in_runs(state), c.keys);
        state.check();
    }
}

// EXPECT_DEATH runs its statement in a child process, so the state here is still empty when "abcd"
// is typed and unchanged by the later calls.
TEST(RichtextStateEditDeathTest, RefusesBrokenPreconditions) {
    RichtextState state;
    Typist typist;
    EXPECT_DEATH(state.mark(0, 0, testing::bold_op()), "Cannot mark an empty tree");
    typist.type(state, 0, "abcd");
    // Position 1 plus length 4 ends at 5, one past the text. The parentheses are escaped because
    // the message is matched as a regular expression.
    EXPECT_DEATH(state.drain_by_entity_index(1, 4), "pos: 1, len: 4, self.len\\(\\): 4");
    // The byte 0xFF occurs in no valid UTF-8 text.
    EXPECT_DEATH(state.insert_at_entity_index(0, testing::TextBuffer(1).add("\xFF"), {}),
                 "not UTF-8");
}

TEST(RichtextStateEdit, EntityRangesFollowIdsAndStopAtAnchors) {
    RichtextState state;
    Typist typist(5);
    typist.type(state, 0, "abcd");
    ASSERT_EQ(state.entity_ranges_for_text_range(0, 4, PosUnit::Unicode),
              (std::vector<EntityRangeWithId>{{5, 0, 0, 4, 4}}));
    typist.mark(state, 2, 4, "link", yes(), kExpandNone);  // ab<link>cd</link>
    // Position 1 with length 2 means b and c. Their counters 1 and 2 follow each other, but the
    // start anchor at entity 2 parts them, giving entities 1 to 2 and 3 to 4.
    EXPECT_EQ(state.entity_ranges_for_text_range(1, 2, PosUnit::Unicode),
              (std::vector<EntityRangeWithId>{{5, 1, 1, 2, 1}, {5, 2, 3, 4, 1}}));
    EXPECT_TRUE(state.entity_ranges_for_text_range(1, 0, PosUnit::Unicode).empty());
    // A range past the end of the text gives nothing at all instead of the part that fits.
    EXPECT_TRUE(state.entity_ranges_for_text_range(1, 4, PosUnit::Unicode).empty());
    EXPECT_EQ(state.entity_ranges_for_text_range(3, 1, PosUnit::Bytes),
              (std::vector<EntityRangeWithId>{{5, 3, 4, 5, 1}}));
    // Text position 2 is "c": the anchor in front of it is skipped. Position 4 is the end, where
    // no character stands.
    EXPECT_EQ(state.id_at_text_pos(2, PosUnit::Unicode), (ID{5, 2}));
    EXPECT_EQ(state.id_at_text_pos(4, PosUnit::Unicode), std::nullopt);
}

// --- A flat model ---

// One entity and the ops in force on it, by key.
struct ModelEntity {
    std::string text;  // one character, or empty for an anchor
    IdFull id;
    // Null for a character. An anchor holds its op, and only then does the type below mean
    // anything.
    StyleOpRef op;
    AnchorType type = AnchorType::Start;
    // Each list is sorted by idlp without duplicates, and its last op is the one in force. A list
    // may be left empty, which counts as no style.
    std::map<std::string, std::vector<StyleOpRef>> styles;
};

class Model {
public:
    void insert(uint64_t pos, std::vector<ModelEntity> added) {
        // Read before the insert, while the neighbours still stand at pos - 1 and pos.
        const auto styles = styles_for_insert(pos);
        for (ModelEntity& e : added)
            e.styles = styles;
        entities_.insert(entities_.begin() + static_cast<ptrdiff_t>(pos), added.begin(),
                         added.end());
    }
    // Splits the text into one entity per character, each with the next counter, so "bc" becomes
    // two entities. The text must be valid UTF-8, as the step comes from the lead byte.
    void insert_text(uint64_t pos, std::string_view text, IdFull id) {
        std::vector<ModelEntity> added;
        for (size_t i = 0; i < text.size();) {
            size_t w = utf8_char_width(static_cast<uint8_t>(text[i]));
            added.push_back({std::string(text.substr(i, w)), id, nullptr, {}, {}});
            ++id.counter;
            i += w;
        }
        insert(pos, std::move(added));
    }
    void mark(uint64_t start, uint64_t end, const StyleOpRef& op) {
        // The end anchor goes in first so that "start" still holds for the second insert. Marking
        // 1 to 3 of "abcd" puts the anchors at 1 and 4, and the loop below gives the op to
        // entities 1 to 4.
        insert(end, {{"", {}, op, AnchorType::End, {}}});
        insert(start, {{"", {}, op, AnchorType::Start, {}}});
        has_style_ = true;
        for (uint64_t i = start; i < end + 2; ++i)
            add(entities_[i].styles[op->key.str()], op);
    }
    // Returns the deleted range in events.
    IndexRange remove(uint64_t pos, uint64_t len) {
        // Styles are taken away before anything is erased, since the walk needs the end anchors
        // and the old indexes. A deleted start anchor changes no styles.
        for (uint64_t i = pos; i < pos + len; ++i) {
            const ModelEntity& e = entities_[i];
            if (!e.op || e.type != AnchorType::End) continue;
            // Walks left from the end anchor, itself included, and stops at the first entity
            // without the op. That suffices because an op's entities are contiguous. Starting at i
            // + 1 lets the unsigned index count down to 0.
            for (uint64_t j = i + 1; j-- > 0;) {
                auto& ops = entities_[j].styles[e.op->key.str()];
                const auto at = std::find_if(ops.begin(), ops.end(), [&](const StyleOpRef& o) {
                    return o->idlp() == e.op->idlp();
                });
                if (at == ops.end()) break;
                ops.erase(at);
            }
        }
        // Counted before the erase, so the range is in positions from before the delete, as the
        // state reports it.
        const IndexRange events{events_before(pos), events_before(pos + len)};
        entities_.erase(entities_.begin() + static_cast<ptrdiff_t>(pos),
                        entities_.begin() + static_cast<ptrdiff_t>(pos + len));
        return events;
    }

    std::string entities() const {
        std::string out;
        for (const ModelEntity& e : entities_) {
            if (!e.op)
                out += e.text;
            else
                out += (e.type == AnchorType::Start ? "<" : "</") + e.op->key.str() + ">";
        }
        return out;
    }
    // Anchors are skipped without ending a run, so characters on both sides of one join when their
    // attributes are equal.
    std::vector<TextSliceRun> runs() const {
        std::vector<TextSliceRun> out;
        for (const ModelEntity& e : entities_) {
            if (e.op) continue;
            Attributes attributes;
            // The last op decides the value, and a null value stays in as an attribute.
            for (const auto& [key, ops] : e.styles)
                if (!ops.empty()) attributes.emplace(InternalString(key), ops.back()->value);
            if (!out.empty() && out.back().attributes == attributes) {
                out.back().text += e.text;
            } else {
                out.push_back({e.text, std::move(attributes)});
            }
        }
        return out;
    }
    uint64_t size() const { return entities_.size(); }

private:
    static void add(std::vector<StyleOpRef>& ops, const StyleOpRef& op) {
        const auto at = std::lower_bound(
            ops.begin(), ops.end(), op,
            [](const StyleOpRef& a, const StyleOpRef& b) { return a->idlp() < b->idlp(); });
        // Inserting at the lower bound keeps the list sorted, and an op already there is not added
        // twice.
        if (at == ops.end() || (*at)->idlp() != op->idlp()) ops.insert(at, op);
    }
    // New entities take the ops their two neighbours share; none at the start.
    std::map<std::string, std::vector<StyleOpRef>> styles_for_insert(uint64_t pos) const {
        // Also keeps pos - 1 below from wrapping around. At the far end there is no right
        // neighbour, so nothing is shared there either.
        if (!has_style_ || pos == 0) return {};
        std::map<std::string, std::vector<StyleOpRef>> out;
        if (pos == entities_.size()) return out;
        // Inside a style both neighbours hold its op, so new text takes it. Before the start
        // anchor the left one lacks it, and after the end anchor the right one does. The result
        // follows the left list's order and so stays sorted.
        for (const auto& [key, left] : entities_[pos - 1].styles) {
            const auto right = entities_[pos].styles.find(key);
            if (right == entities_[pos].styles.end()) continue;
            std::vector<StyleOpRef> common;
            for (const StyleOpRef& op : left)
                for (const StyleOpRef& other : right->second)
                    if (op->idlp() == other->idlp()) common.push_back(op);
            if (!common.empty()) out.emplace(key, std::move(common));
        }
        return out;
    }
    uint64_t events_before(uint64_t pos) const {
        uint64_t n = 0;
        for (uint64_t i = 0; i < pos; ++i)
            n += entities_[i].op ? 0 : 1;
        return n;
    }

    std::vector<ModelEntity> entities_;
    // Set by the first mark and never cleared, even when all anchors are deleted. Until then no
    // entity holds an op.
    bool has_style_ = false;
};

// The runs as the values set read: a null value is no style, and a key that unmarks left in
// force nowhere may be gone from the state altogether.
std::vector<TextSliceRun> set_values(const std::vector<TextSliceRun>& runs) {
    std::vector<TextSliceRun> out;
    for (const TextSliceRun& run : runs) {
        Attributes set;
        for (const auto& [key, value] : run.attributes)
            if (!value.is_null()) set.emplace(key, value);
        // Dropping nulls can make neighbours equal, so runs are joined anew: "a" with bold null
        // and "b" with nothing become one run "ab". A false value is kept.
        if (!out.empty() && out.back().attributes == set) {
            out.back().text += run.text;
        } else {
            out.push_back({run.text, std::move(set)});
        }
    }
    return out;
}

// State and model get the same edits and are compared after each step. The model takes positions
// from the state, so this checks text, styles and deleted ranges, not where the expand rules put
// text.
TEST(RichtextStateEdit, RandomEditsMatchTheFlatModel) {
    struct Style {
        const char* key;
        TextStyleInfo info;
    };
    const Style styles[] = {{"bold", kExpandAfter},
                            {"link", kExpandNone},
                            {"em", testing::kExpandBefore},
                            {"code", testing::kExpandBoth}};
    const VornValue values[] = {yes(), VornValue::null(), VornValue::from_bool(false),
                                VornValue::from_i64(3)};
    // Characters of one, two and four bytes, the last a surrogate pair in UTF-16, so that mixed-up
    // units show.
    const std::string_view pieces[] = {"a", "bc", "\xC3\xA9", "\xF0\x9F\x98\x80", "xyz"};
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed);
        RichtextState state;
        Model model;
        Typist typists[] = {Typist(1), Typist(2)};
        Lamport lamport = 1000;
        for (int step = 0; step < 400; ++step) {
            // Half the steps insert, three in ten delete and two in ten mark. An empty state
            // always inserts, which keeps the remainder by entity_len below from dividing by zero.
            const uint32_t what = rng() % 10;
            const uint64_t entity_len = state.len(PosUnit::Entity);
            const uint64_t text_len = state.len(PosUnit::Unicode);
            if (what < 5 || entity_len == 0) {
                Typist& typist = typists[rng() % 2];
                const std::string_view text = pieces[rng() % std::size(pieces)];
                const IdFull id = typist.next_id();
                const uint64_t at = rng() % 3 == 0 ? rng() % (entity_len + 1) : 0;
                if (rng() % 3 == 0) {
                    typist.insert_at(state, at, text);
                    model.insert_text(at, text, id);
                } else {
                    // type returns the entity index the state chose, and the model inserts at that
                    // same place.
                    model.insert_text(typist.type(state, rng() % (text_len + 1), text), text, id);
                }
            } else if (what < 8) {
                const uint64_t pos = rng() % entity_len;
                // Stays within the state: with 10 entities and pos 8 the length is 1 or 2.
                const uint64_t len = 1 + rng() % std::min<uint64_t>(entity_len - pos, 6);
                const DrainResult result = state.drain_by_entity_index(pos, len);
                EXPECT_EQ(result.deleted_event, model.remove(pos, len));
            } else if (text_len > 0) {
                const Style& style = styles[rng() % std::size(styles)];
                const uint64_t start = rng() % text_len;
                // The range is never empty and never passes the end: with 5 characters and start
                // 3, end is 4 or 5.
                const uint64_t end = start + 1 + rng() % (text_len - start);
                const MarkRange range = state.entity_range_for_mark(start, end, PosUnit::Unicode);
                // The counter is fixed and peers repeat, so the rising lamport is what tells marks
                // apart.
                const auto op = testing::style_op(style.key, values[rng() % std::size(values)],
                                                  style.info, ++lamport, 1 + rng() % 3, 0);
                state.mark(range.start, range.end, op);
                model.mark(range.start, range.end, op);
            }
            ASSERT_EQ(entities(state), model.entities()) << "seed " << seed << " step " << step;
            ASSERT_EQ(state.len(PosUnit::Entity), model.size());
            const auto runs =
                state.get_text_slice(0, state.len(PosUnit::Unicode), PosUnit::Unicode);
            ASSERT_TRUE(runs.has_value());
            // Compared without nulls, because the state may drop a key unmarked everywhere while
            // the model still lists it as null.
            ASSERT_EQ(set_values(*runs), set_values(model.runs()))
                << "seed " << seed << " step " << step;
        }
        state.check();
    }
}

}  // namespace
}  // namespace vorn::richtext
