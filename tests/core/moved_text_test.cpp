// One writer's structure edit moves a stretch of text into another node while a second writer,
// unaware of it, edits that stretch: after both have exchanged everything, in either order,
// both hold the same document and the second writer's edit sits in the moved text.
#include <algorithm>
#include <cctype>
#include <functional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "peer_support.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/moves.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/model/undo_caret.h"
#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Hands each peer what the other has until neither writes anything new; `first` delivers first.
void settle(Peer& first, Peer& second) {
    for (int round = 0; round < 8; ++round) {
        const vorn::VersionVector a = first.version_vector();
        const vorn::VersionVector b = second.version_vector();
        if (a == b) return;
        const auto to_second = vorn::export_(first.doc(), vorn::ExportMode::updates(b));
        ASSERT_TRUE(to_second);
        ASSERT_TRUE(second.import(*to_second));
        const auto to_first = vorn::export_(second.doc(), vorn::ExportMode::updates(first.version_vector()));
        ASSERT_TRUE(to_first);
        ASSERT_TRUE(first.import(*to_first));
    }
    FAIL() << "the peers kept writing repairs";
}

// Both writers take in each other's edits, `a`'s arriving first when `a_first`, and end on one
// document, which shows `after`.
void expect_both_settle_on(Peer& a, Peer& b, bool a_first, std::string_view after) {
    if (a_first) {
        settle(a, b);
    } else {
        settle(b, a);
    }
    const auto doc_a = a.document();
    const auto doc_b = b.document();
    ASSERT_TRUE(doc_a && doc_b);
    EXPECT_EQ(shape(*doc_a), after);
    EXPECT_EQ(*doc_a, *doc_b);
}

// Two writers on `base`, the first one's peer id above the second's when `first_above`.
std::pair<Peer, Peer> writers_on(const Document& base, bool first_above) {
    Peer first = peer_of(base, first_above ? 2 : 1);
    Peer second = Peer::create(first_above ? 1 : 2);
    EXPECT_TRUE(second.import(*vorn::export_(first.doc(), vorn::ExportMode::snapshot())));
    return {std::move(first), std::move(second)};
}

// Runs `check(a_above, a_first)` under both orders of the peer ids, writer `a`'s above or below
// `b`'s, and both orders of delivery, `a`'s changes arriving first or last.
void in_every_order(std::string_view a, std::string_view b,
                    const std::function<void(bool a_above, bool a_first)>& check) {
    for (const bool a_above : {false, true}) {
        for (const bool a_first : {true, false}) {
            SCOPED_TRACE(fmt::format("{}'s peer id {} {}'s, {} delivers first", a,
                                     a_above ? "above" : "below", b, a_first ? a : b));
            check(a_above, a_first);
        }
    }
}

// The engine snapshot of the writers' mix's three paragraphs pasted into a new session, where the
// repair may read the last text before the first: none when the paste or export fails.
std::optional<vorn::Bytes> pasted_mix_start() {
    Session start = Session::new_document();
    if (!start.paste_text("S001 S002 S003 S004\n\nS005 S006 S007\n\nS008 S009 S010 S011"))
        return std::nullopt;
    auto base = vorn::export_(start.peer().doc(), vorn::ExportMode::snapshot());
    if (!base) return std::nullopt;
    return std::move(*base);
}

const Comment note{{"B", AuthorKind::Person}, {1'700'000'000, 0}, "note", {}, std::nullopt};
const Ulid note_id{9, 9};

using Edit = std::function<Result<void>(Peer&)>;

Document fox() { return document(seq(100, {text(1, "The quick brown fox")})); }
// A choice point whose take in use is a bare text: an edit that puts nodes beside the take first
// wraps it in a seq.
Document fox_takes() {
    return document(seq(100, {text(1, "The "), alt(4, {text(5, "quick"), text(6, "quack")}),
                              text(7, " brown fox")}),
                    {{4, 5}});
}
Document fox_jumps() { return document(seq(100, {text(1, "The quick brown fox"), para(2), text(3, "jumps over")})); }

struct MoveCase {
    std::string name;
    Edit structure;
    Edit concurrent;
    std::string after;
    Document (*base)() = fox;
};

// "The quick brown fox": 0 T, 4 q, 10 b, 16 f, 19 the end.
Edit break_before_brown = [](Peer& p) { return drop_value(p.break_text(id(1), 10, MarkerKind::para())); };
Edit fork_quick = [](Peer& p) { return drop_value(p.fork_text(id(1), 4, 9)); };
Edit fork_the = [](Peer& p) { return drop_value(p.fork_text(id(1), 0, 3)); };
Edit paste_lines = [](Peer& p) {
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted line")}, MarkerNode{id(51), MarkerKind::para()},
                                      TextNode{id(52), Rope("Second")}, MarkerNode{id(53), MarkerKind::para()}};
    return drop_value(p.paste_nodes(id(1), 10, pasted, {}, {}));
};

Edit break_before_fox = [](Peer& p) { return drop_value(p.break_text(id(1), 16, MarkerKind::para())); };
Edit fork_across_paragraphs = [](Peer& p) { return drop_value(p.fork_across(id(1), 10, id(3), 5)); };
Edit join_paragraphs = [](Peer& p) { return p.delete_node(id(2)); };
Edit move_jumps_first = [](Peer& p) { return p.move_siblings(id(2), id(3), id(1)); };
Edit type_in_jumps = [](Peer& p) { return p.insert_text(id(3), 2, "Z"); };
Edit delete_across_jumps_edge = [](Peer& p) { return p.delete_text(id(3), 3, 4); };
Edit strong_jumps = [](Peer& p) { return p.set_mark({{id(3), 0, 5}}, Mark::Strong, true); };

// "quick", the take in use: 0 q, 2 i, 5 the end.
Edit break_take_before_ick = [](Peer& p) {
    return drop_value(p.break_text(id(5), 2, MarkerKind::para()));
};
Edit break_take_before_k = [](Peer& p) {
    return drop_value(p.break_text(id(5), 4, MarkerKind::para()));
};
Edit fork_take_head = [](Peer& p) { return drop_value(p.fork_text(id(5), 0, 2)); };
Edit paste_into_take = [](Peer& p) {
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted")},
                                      MarkerNode{id(51), MarkerKind::para()}};
    return drop_value(p.paste_nodes(id(5), 4, pasted, {}, {}));
};

Edit type_xy = [](Peer& p) -> Result<void> {
    TRY(p.insert_text(id(1), 12, "Y"));
    return p.insert_text(id(1), 6, "X");
};
Edit type_z_in_brown = [](Peer& p) { return p.insert_text(id(1), 12, "Z"); };
Edit type_before = [](Peer& p) { return p.insert_text(id(1), 2, "Z"); };
Edit type_at_end = [](Peer& p) { return p.insert_text(id(1), 19, "!"); };
Edit delete_brown = [](Peer& p) { return p.delete_text(id(1), 10, 6); };
Edit delete_across_edge = [](Peer& p) { return p.delete_text(id(1), 8, 4); };
Edit strong_brown = [](Peer& p) { return p.set_mark({{id(1), 10, 15}}, Mark::Strong, true); };
Edit comment_brown = [](Peer& p) { return p.add_comment(note_id, {{id(1), 10, 15}}, note); };

// A move's note is read from another writer's bytes: what it names must fit what it says.
TEST(MovedText, AMoveNoteReadsBackOrIsRefused) {
    const Ulid copy{3, 4};
    const MoveNote written{7, {{1, 5}, {1, 6}}, {{copy, {{2, 0}, {2, 1}}}}, false};
    const auto read = read_move_value(move_value(written));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->end, 7);
    EXPECT_EQ(read->cut_tail, std::optional(false));
    EXPECT_EQ(read->taken, written.taken);
    ASSERT_EQ(read->copies.size(), 1u);
    EXPECT_EQ(read->copies[0].second, written.copies[0].second);

    const std::string node = copy.to_string();
    const struct {
        const char* why;
        std::string value;
    } refused[] = {
        {"a length no paragraph holds", node + " 7 1.0.4294967295"},
        {"a run past the peer's counters", node + " 7 1.2147483000.1000"},
        {"a negative counter", node + " 7 1.-5.2"},
        {"copies past what a note holds", node + " 7 - " + node + ":1.0.4000000,2.0.4000000"},
        {"a run without its length", node + " 7 1.0"},
        {"too few words", node + " 7"},
    };
    for (const auto& c : refused) EXPECT_FALSE(read_move_value(c.value)) << c.why;
}

// The look at a note's text before parsing it must never pass over a note that holds copies in
// the node, whatever case its holders are written in.
TEST(MovedText, ANoteHoldingCopiesInANodeIsNeverPassedOver) {
    const Ulid first{3, 4};
    const Ulid second{5, 6};
    const Ulid elsewhere{7, 8};
    const std::string value =
        move_value({7, {{1, 5}, {1, 6}}, {{first, {{2, 0}}}, {second, {{2, 1}}}}, true});
    std::string lower = value;
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const struct {
        const char* why;
        std::string value;
        Ulid node;
        bool may_hold;
    } cases[] = {
        {"the first holder", value, first, true},
        {"a later holder", value, second, true},
        {"holders in lower case", lower, second, true},
        {"a node it does not name", value, elsewhere, false},
        {"a node named only as the note's head", elsewhere.to_string() + " 7 - " +
                                                     first.to_string() + ":2.0.1",
         elsewhere, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(may_hold_copies_in(c.value, c.node.to_string()), c.may_hold) << c.why;
        const auto read = read_move_value(c.value);
        ASSERT_TRUE(read) << c.why;
        EXPECT_EQ(std::ranges::any_of(read->copies, [&](const auto& held) { return held.first == c.node; }),
                  c.may_hold)
            << c.why;
    }
}

TEST(MovedText, AnotherWritersEditFollowsTheTextAStructureEditMoved) {
    const std::vector<MoveCase> cases{
        {"enter, type inside", break_before_brown, type_z_in_brown,
         R"(seq[ "The quick " para "brZown fox" ])"},
        {"enter, type before", break_before_brown, type_before,
         R"(seq[ "ThZe quick " para "brown fox" ])"},
        {"enter, type at the end", break_before_brown, type_at_end,
         R"(seq[ "The quick " para "brown fox!" ])"},
        {"enter, delete inside", break_before_brown, delete_brown,
         R"(seq[ "The quick " para "fox" ])"},
        {"enter, delete across the edge", break_before_brown, delete_across_edge,
         R"(seq[ "The quic" para "own fox" ])"},
        {"enter, mark", break_before_brown, strong_brown,
         R"(seq[ "The quick " para "brown fox"<strong 0..5> ])"},
        {"enter, comment", break_before_brown, comment_brown,
         R"(seq[ "The quick " para "brown fox"<comment 0..5> ])"},
        {"fork inside, type", fork_quick, type_xy,
         R"(seq[ "The " alt{"quick" *"quXick"} " brYown fox" ])"},
        {"fork inside, delete", fork_quick, delete_brown,
         R"(seq[ "The " alt{"quick" *"quick"} " fox" ])"},
        {"fork inside, mark", fork_quick, strong_brown,
         R"(seq[ "The " alt{"quick" *"quick"} " brown fox"<strong 1..6> ])"},
        {"fork of the head, type", fork_the, type_before,
         R"(seq[ alt{"The" *"ThZe"} " quick brown fox" ])"},
        {"paste, type inside", paste_lines, type_z_in_brown,
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZown fox" ])"},
        {"paste, delete across the edge", paste_lines, delete_across_edge,
         R"(seq[ "The quic" "Pasted line" para "Second" para "own fox" ])"},
        {"paste, mark", paste_lines, strong_brown,
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<strong 0..5> ])"},
        {"paste, comment", paste_lines, comment_brown,
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<comment 0..5> ])"},
        {"fork inside, comment", fork_quick, comment_brown,
         R"(seq[ "The " alt{"quick" *"quick"} " brown fox"<comment 1..6> ])"},
        {"fork inside, delete across its edge", fork_quick, delete_across_edge,
         R"(seq[ "The " alt{"quick" *"quic"} "own fox" ])"},
        {"two writers press Enter in one paragraph", break_before_brown, break_before_fox,
         R"(seq[ "The quick " para "brown " para "fox" ])"},
        {"fork across paragraphs, type inside", fork_across_paragraphs, type_in_jumps,
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "juZmps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"fork across paragraphs, delete across its edge", fork_across_paragraphs,
         delete_across_jumps_edge,
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jumps" ]} "ver" ])",
         fox_jumps},
        {"join, type inside", join_paragraphs, type_in_jumps,
         R"(seq[ "The quick brown fox" "juZmps over" ])", fox_jumps},
        {"join, mark", join_paragraphs, strong_jumps,
         R"(seq[ "The quick brown fox" "jumps over"<strong 0..5> ])", fox_jumps},
        {"move blocks, type inside", move_jumps_first, type_in_jumps,
         R"(seq[ para "juZmps over" "The quick brown fox" ])", fox_jumps},
        {"two writers press Enter in one take", break_take_before_ick, break_take_before_k,
         R"(seq[ "The " alt{*seq[ "qu" para "ic" para "k" ] "quack"} " brown fox" ])", fox_takes},
        {"fork in a take, Enter in the take", fork_take_head, break_take_before_k,
         R"(seq[ "The " alt{*seq[ alt{"qu" *"qu"} "ic" para "k" ] "quack"} " brown fox" ])",
         fox_takes},
        {"paste into a take, fork in the take", paste_into_take, fork_take_head,
         R"(seq[ "The " alt{*seq[ alt{"qu" *"qu"} "ic" "Pasted" para "k" ] "quack"} " brown fox" ])",
         fox_takes},
        {"move blocks, delete across an edge", move_jumps_first, delete_across_jumps_edge,
         R"(seq[ para "jumver" "The quick brown fox" ])", fox_jumps},
    };
    for (const MoveCase& c : cases) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(c.name + (mover_first ? ", mover's edit first" : ", other edit first"));
            Peer a = peer_of(c.base(), 1);
            Peer b = Peer::create(2);
            ASSERT_TRUE(b.import(*vorn::export_(a.doc(), vorn::ExportMode::snapshot())));
            const auto moved = c.structure(a);
            ASSERT_TRUE(moved) << moved.error().message();
            const auto edited = c.concurrent(b);
            ASSERT_TRUE(edited) << edited.error().message();
            expect_both_settle_on(a, b, mover_first, c.after);
        }
    }
}

// The mover repairs each keystroke as it arrives, reading the past of one moved text, then of the
// other, then of the first again: each read must start from where that text last stood.
TEST(MovedText, KeystrokesIntoTwoMovedTextsInTurnEachFollowTheirText) {
    Peer a = peer_of(fox_jumps(), 1);
    Peer b = Peer::create(2);
    ASSERT_TRUE(b.import(*vorn::export_(a.doc(), vorn::ExportMode::snapshot())));
    ASSERT_TRUE(a.break_text(id(1), 10, MarkerKind::para()));
    ASSERT_TRUE(a.break_text(id(3), 6, MarkerKind::para()));
    const auto deliver = [&] {
        const auto bytes = vorn::export_(b.doc(), vorn::ExportMode::updates(a.version_vector()));
        ASSERT_TRUE(bytes);
        ASSERT_TRUE(a.import(*bytes));
    };
    for (uint64_t round = 0; round < 3; ++round) {
        ASSERT_TRUE(b.insert_text(id(1), 12 + round, std::string(1, static_cast<char>('a' + round))));
        deliver();
        ASSERT_TRUE(b.insert_text(id(3), 8 + round, std::string(1, static_cast<char>('x' + round))));
        deliver();
    }
    settle(a, b);
    const auto doc_a = a.document();
    const auto doc_b = b.document();
    ASSERT_TRUE(doc_a && doc_b);
    EXPECT_EQ(shape(*doc_a),
              R"(seq[ "The quick " para "brabcown fox" para "jumps " para "ovxyzer" ])");
    EXPECT_EQ(*doc_a, *doc_b);
}

// The shown text node holding `word`, and the offset just past its first `skip` characters.
std::optional<TextPosition> shown_word(const Peer& peer, std::string_view word, uint64_t skip) {
    const auto doc = peer.document();
    if (!doc) return std::nullopt;
    const Projection shown = Projection::build(doc->root, doc->configuration);
    for (const TextEntry& entry : shown.texts) {
        const auto node = find_node(doc->root, entry.node);
        const auto* text = node ? node->get<TextNode>() : nullptr;
        if (!text) continue;
        const std::string_view all = text->text.str();
        const size_t at = all.find(word);
        if (at != std::string::npos)
            return TextPosition{entry.node, utf8_char_count(all.substr(0, at)) + skip};
    }
    return std::nullopt;
}

// Edits of the second writer, placed by the words they touch once the structure edit reached it.
Edit type_at_word(std::string word, uint64_t skip, std::string typed) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, skip);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return p.insert_text(at->node, at->offset, typed);
    };
}
Edit delete_in_word(std::string word, uint64_t skip, uint64_t count) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, skip);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return p.delete_text(at->node, at->offset, count);
    };
}
// Edits placed by the shown words alone: a fork of `word`, a fork across from `from` to the end
// of `to`, and typing right after or right before `word`.
Edit fork_word(std::string word) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, 0);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + word.size()));
    };
}
Edit fork_across(std::string from, std::string to) {
    return [=](Peer& p) -> Result<void> {
        const auto start_at = shown_word(p, from, 0);
        const auto end_at = shown_word(p, to, 0);
        if (!start_at || !end_at) return std::unexpected(Error::Malformed{"no " + from + " or " + to});
        return drop_value(p.fork_across(start_at->node, start_at->offset, end_at->node, end_at->offset + to.size()));
    };
}
Edit type_after(std::string word, std::string typed) {
    return type_at_word(word, utf8_char_count(word), std::move(typed));
}
Edit type_before_word(std::string word, std::string typed) {
    return type_at_word(std::move(word), 0, std::move(typed));
}
// A fork across from the shown `word` to `offset` in the text `to` of the base.
Edit fork_across_from_word(std::string word, uint64_t to, uint64_t offset) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, 0);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return drop_value(p.fork_across(at->node, at->offset, id(to), offset));
    };
}
Edit strong_word(std::string word) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, 0);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return p.set_mark({{at->node, at->offset, at->offset + utf8_char_count(word)}},
                          Mark::Strong, true);
    };
}
Edit comment_word(std::string word) {
    return [=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, 0);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        return p.add_comment(note_id, {{at->node, at->offset, at->offset + utf8_char_count(word)}}, note);
    };
}
// Into the empty text Enter made at the end.
Edit type_into_last_text = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const Projection shown = Projection::build(doc->root, doc->configuration);
    return p.insert_text(shown.texts.back().node, 0, "ZZZ");
};

Edit break_at_end = [](Peer& p) { return drop_value(p.break_text(id(1), 19, MarkerKind::para())); };

// The first shown text that is empty: the take in use of a fork of nothing.
Result<Ulid> shown_empty_text(const Peer& p) {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const Projection shown = Projection::build(doc->root, doc->configuration);
    for (const TextEntry& entry : shown.texts) {
        if (entry.local.start == entry.local.end) return entry.node;
    }
    return std::unexpected(Error::Malformed{"no empty text"});
}
Edit type_into_empty_text = [](Peer& p) -> Result<void> {
    return p.insert_text(TRY(shown_empty_text(p)), 0, "ZZZ");
};
Edit paste_into_empty_text = [](Peer& p) -> Result<void> {
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted")},
                                      MarkerNode{id(51), MarkerKind::para()}};
    return drop_value(p.paste_nodes(TRY(shown_empty_text(p)), 0, pasted, {}, {}));
};
// "quick" is the take in use of fox_takes.
Edit fork_nothing_after_quick = [](Peer& p) { return drop_value(p.fork_text(id(5), 5, 5)); };
Edit fork_nothing_at_the_end = [](Peer& p) { return drop_value(p.fork_text(id(1), 19, 19)); };
Edit type_in_brown = [](Peer& p) { return p.insert_text(id(1), 12, "X"); };
Edit paste_into_brown = [](Peer& p) -> Result<void> {
    const auto at = shown_word(p, "brown", 2);
    if (!at) return std::unexpected(Error::Malformed{"no brown"});
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted")},
                                      MarkerNode{id(51), MarkerKind::para()}};
    return drop_value(p.paste_nodes(at->node, at->offset, pasted, {}, {}));
};

Edit paste_two_lines = [](Peer& p) {
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                      MarkerNode{id(51), MarkerKind::para()},
                                      TextNode{id(52), Rope("P2 ")}};
    return drop_value(p.paste_nodes(id(1), 10, pasted, {}, {}));
};
// Enter inside `word`, `skip` characters in, then its undo by the same writer.
Edit enter_undone_in_word(std::string word, uint64_t skip) {
    return [=](Peer& p) -> Result<void> {
        UndoSetup undo = undo_setup(p.doc());
        const auto at = shown_word(p, word, skip);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        TRY(drop_value(p.break_text(at->node, at->offset, MarkerKind::para())));
        const auto done = p.revert_step(undo, false);
        if (!done || !*done) return std::unexpected(Error::Malformed{"nothing to revert"});
        return {};
    };
}

using MoverStep = std::function<Result<void>(Peer&, UndoSetup&)>;

MoverStep mover_edit(Edit step) {
    return [step = std::move(step)](Peer& p, UndoSetup&) { return step(p); };
}
// `step` as one undo step, as the writer's paste of lines makes its typing and its breaks.
MoverStep one_step(Edit step) {
    return [step = std::move(step)](Peer& p, UndoSetup& undo) -> Result<void> {
        if (!undo.manager->group_start()) return std::unexpected(Error::Malformed{"group"});
        const Result<void> made = step(p);
        undo.manager->group_end();
        return made;
    };
}
MoverStep revert(bool redo) {
    return [redo](Peer& p, UndoSetup& undo) -> Result<void> {
        const auto done = p.revert_step(undo, redo);
        if (!done || !*done) return std::unexpected(Error::Malformed{"nothing to revert"});
        return {};
    };
}

// The mover makes `steps` on `base`; the other writer, having seen them, makes `concurrent`,
// which reaches the mover before its `undos` undos when `edit_first`, else crosses them. Both
// writers end on the same document, of shape `after`.
void expect_undos_keep_the_edit(const Document& base, const std::vector<MoverStep>& steps,
                                const Edit& concurrent, int undos, bool edit_first,
                                const std::string& after) {
    Peer a = peer_of(base, 1);
    UndoSetup undo = undo_setup(a.doc());
    Peer b = Peer::create(2);
    ASSERT_TRUE(b.import(*vorn::export_(a.doc(), vorn::ExportMode::snapshot())));
    for (const MoverStep& step : steps) {
        const auto made = step(a, undo);
        ASSERT_TRUE(made) << made.error().message();
    }
    settle(a, b);
    const auto edited = concurrent(b);
    ASSERT_TRUE(edited) << edited.error().message();
    if (edit_first) settle(b, a);
    for (int n = 0; n < undos; ++n) {
        const auto undone = a.revert_step(undo, false);
        ASSERT_TRUE(undone && *undone);
    }
    settle(a, b);
    const auto doc_a = a.document();
    const auto doc_b = b.document();
    ASSERT_TRUE(doc_a && doc_b);
    EXPECT_EQ(shape(*doc_a), after);
    EXPECT_EQ(*doc_a, *doc_b);
}

// The mover undoes its structure edit after the other writer, who had seen it, edited the texts
// it made or around them: the undo gives the moved text back and keeps the other writer's edit.
TEST(MovedText, UndoingAStructureEditKeepsWhatAnotherWriterDidInTheTextsItMade) {
    struct Case {
        std::string name;
        Edit structure;
        Edit concurrent;
        std::string after;
        Document (*base)() = fox;
    };
    const std::vector<Case> cases{
        {"enter, type into the new paragraph", break_before_brown, type_at_word("brown", 2, "ZZZ"),
         R"(seq[ "The quick brZZZown fox" ])"},
        {"enter, type before", break_before_brown, type_before, R"(seq[ "ThZe quick brown fox" ])"},
        {"enter, type after", break_before_brown, type_at_word("fox", 3, "!"),
         R"(seq[ "The quick brown fox!" ])"},
        {"enter, delete in the new paragraph", break_before_brown, delete_in_word("brown", 1, 3),
         R"(seq[ "The quick bn fox" ])"},
        {"enter, mark in the new paragraph", break_before_brown, strong_word("brown"),
         R"(seq[ "The quick brown fox"<strong 10..15> ])"},
        {"enter at the end, type into the new paragraph", break_at_end, type_into_last_text,
         R"(seq[ "The quick brown foxZZZ" ])"},
        {"fork inside, type into the take", fork_quick, type_at_word("quick", 2, "ZZZ"),
         R"(seq[ "The quZZZick brown fox" ])"},
        {"fork inside, type after", fork_quick, type_at_word("brown", 2, "ZZZ"),
         R"(seq[ "The quick brZZZown fox" ])"},
        {"fork inside, delete in the take", fork_quick, delete_in_word("quick", 1, 3),
         R"(seq[ "The qk brown fox" ])"},
        {"fork inside, mark the take", fork_quick, strong_word("quick"),
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"fork of the head, type into the take", fork_the, type_at_word("The", 1, "ZZZ"),
         R"(seq[ "TZZZhe quick brown fox" ])"},
        {"fork across paragraphs, type into the take", fork_across_paragraphs,
         type_at_word("brown", 2, "ZZZ"), R"(seq[ "The quick brZZZown fox" para "jumps over" ])",
         fox_jumps},
        {"fork across paragraphs, type into its last text", fork_across_paragraphs,
         type_at_word("jumps", 2, "ZZZ"), R"(seq[ "The quick brown fox" para "juZZZmps over" ])",
         fox_jumps},
        {"fork across paragraphs, type before", fork_across_paragraphs, type_before,
         R"(seq[ "ThZe quick brown fox" para "jumps over" ])", fox_jumps},
        {"fork across paragraphs, delete in the take", fork_across_paragraphs,
         delete_in_word("jumps", 1, 3), R"(seq[ "The quick brown fox" para "js over" ])",
         fox_jumps},
        {"fork across paragraphs, mark the take", fork_across_paragraphs, strong_word("brown"),
         R"(seq[ "The quick brown fox"<strong 10..15> para "jumps over" ])", fox_jumps},
        {"paste, type into a pasted paragraph", paste_lines, type_at_word("Second", 2, "ZZZ"),
         R"(seq[ "The quick ZZZbrown fox" ])"},
        {"paste, type into the cut tail", paste_lines, type_at_word("brown", 2, "ZZZ"),
         R"(seq[ "The quick brZZZown fox" ])"},
        {"paste, type after", paste_lines, type_at_word("fox", 3, "!"),
         R"(seq[ "The quick brown fox!" ])"},
        {"paste, delete in the cut tail", paste_lines, delete_in_word("brown", 1, 3),
         R"(seq[ "The quick bn fox" ])"},
        {"paste, mark the cut tail", paste_lines, strong_word("brown"),
         R"(seq[ "The quick brown fox"<strong 10..15> ])"},
        // The step wrapped the take in a seq, which the undo deletes: the words stay in the take.
        {"paste into a take, type into the pasted text", paste_into_take,
         type_at_word("Pasted", 3, "ZZZ"), R"(seq[ "The " alt{*"quicZZZk" "quack"} " brown fox" ])",
         fox_takes},
        {"fork of nothing after a take, type into its take", fork_nothing_after_quick,
         type_into_empty_text, R"(seq[ "The " alt{*"quickZZZ" "quack"} " brown fox" ])", fox_takes},
    };
    for (const Case& c : cases) {
        for (const bool edit_first : {true, false}) {
            SCOPED_TRACE(c.name + (edit_first ? ", the edit reaches the mover first"
                                              : ", the edit and the undo cross"));
            expect_undos_keep_the_edit(c.base(), {mover_edit(c.structure)}, c.concurrent, 1,
                                       edit_first, c.after);
        }
    }
}

// The other writer pressed Enter in the tail the paste cut and undid it before the paste's undo:
// the characters its undo gave back are the tail's again, which the paste's undo gives back once.
TEST(MovedText, UndoingAPasteLeavesOnceTheTailAnotherWritersUndoneEnterGaveBack) {
    for (const bool edit_first : {true, false}) {
        SCOPED_TRACE(edit_first ? "the edit reaches the mover first" : "the edit and the undo cross");
        expect_undos_keep_the_edit(fox(), {mover_edit(paste_two_lines)},
                                   enter_undone_in_word("brown", 2), 1, edit_first,
                                   R"(seq[ "The quick brown fox" ])");
    }
}

// The other writer pressed Enter in the pasted lines and undid it before the paste's undo: the
// characters its undo gave back are the paste's again, so the paste's undo takes them away.
// Disabled until that holds: the paste's undo keeps "1" or "2 " of the pasted words.
TEST(MovedText, DISABLED_UndoingAPasteTakesTheWordsAnotherWritersUndoneEnterGaveBack) {
    const struct {
        std::string name;
        Edit concurrent;
    } cases[] = {
        {"enter in its first line", enter_undone_in_word("P1", 1)},
        {"enter in its last line", enter_undone_in_word("P2", 1)},
    };
    for (const auto& c : cases) {
        for (const bool edit_first : {true, false}) {
            SCOPED_TRACE(c.name + (edit_first ? ", the edit reaches the mover first"
                                              : ", the edit and the undo cross"));
            expect_undos_keep_the_edit(fox(), {mover_edit(paste_two_lines)}, c.concurrent, 1,
                                       edit_first, R"(seq[ "The quick brown fox" ])");
        }
    }
}

// The mover pressed Enter at the start of the text and undid it; the other writer, unaware of the
// undo, pressed Enter before fox in the Enter's text; the mover redid and undid again before it
// saw that. The other writer's Enter cuts what the undos gave back, as it does after one undo.
TEST(MovedText, AnEnterUndoneRedoneAndUndoneAgainLeavesTheOtherWritersTailOnce) {
    const Edit break_at_the_start = [](Peer& p) {
        return drop_value(p.break_text(id(1), 0, MarkerKind::para()));
    };
    const Edit break_before_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    in_every_order("the mover", "the other writer",
                   [&](const bool mover_above, const bool mover_delivers_first) {
                       auto [mover, other] = writers_on(fox(), mover_above);
                       UndoSetup undo = undo_setup(mover.doc());
                       ASSERT_TRUE(break_at_the_start(mover));
                       settle(mover, other);
                       ASSERT_TRUE(revert(false)(mover, undo));
                       ASSERT_TRUE(break_before_fox_shown(other));
                       ASSERT_TRUE(revert(true)(mover, undo));
                       ASSERT_TRUE(revert(false)(mover, undo));
                       expect_both_settle_on(mover, other, mover_delivers_first,
                                             R"(seq[ "The quick brown " para "fox" ])");
                   });
}

// As a writer pastes two lines before the `word` it sees, in one undo step.
MoverStep paste_lines_before(std::string word, std::string first, std::string second) {
    return one_step([=](Peer& p) -> Result<void> {
        const auto at = shown_word(p, word, 0);
        if (!at) return std::unexpected(Error::Malformed{"no " + word});
        TRY(p.insert_text(at->node, at->offset, first));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), second};
        return drop_value(p.break_into_lines(at->node, at->offset + utf8_char_count(first),
                                             std::span(&line, 1)));
    });
}

// The mover cut the text, undid that and pasted into what the undo gave back, while the other
// writer, unaware of all three, pasted into the text as it was: the second paste's cut lies
// inside the other writer's tail, as it would without the undone cut before it.
// Disabled until that holds: the given-back characters the second paste cut and the first
// line it typed are not ordered against the other writer's cut of the characters they stand
// for, so the two first lines come out swapped or side by side.
TEST(MovedText, DISABLED_APasteIntoWhatAnUndoGaveBackCutsInsideAnotherWritersTail) {
    const MoverStep enter_before_the = mover_edit(
        [](Peer& p) { return drop_value(p.break_text(id(1), 0, MarkerKind::para())); });
    const struct {
        std::string name;
        std::vector<MoverStep> mover;
        MoverStep other;
        std::string after;
    } cases[] = {
        {"a paste undone, then one further on, the other writer's between them",
         {paste_lines_before("quick", "P1", "P2 "), revert(false), paste_lines_before("fox", "Q1", "Q2 ")},
         paste_lines_before("brown", "R1", "R2 "),
         R"(seq[ "The quick R1" para "R2 brown Q1" para "Q2 fox" ])"},
        {"an Enter at the start undone, then a paste, the other writer's at the start",
         {enter_before_the, revert(false), paste_lines_before("quick", "Q1", "Q2 ")},
         paste_lines_before("The", "R1", "R2 "),
         R"(seq[ "R1" para "R2 The Q1" para "Q2 quick brown fox" ])"},
    };
    for (const auto& c : cases) {
        for (const vorn::PeerID mover_id : {1, 2}) {
            for (const bool mover_first : {true, false}) {
                SCOPED_TRACE(c.name + (mover_id == 1 ? ", the mover first" : ", the mover second") +
                             (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
                Peer mover = peer_of(fox(), mover_id);
                Peer other = Peer::create(3 - mover_id);
                ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
                UndoSetup mover_undo = undo_setup(mover.doc());
                UndoSetup other_undo = undo_setup(other.doc());
                for (const MoverStep& step : c.mover) {
                    const auto made = step(mover, mover_undo);
                    ASSERT_TRUE(made) << made.error().message();
                }
                const auto made = c.other(other, other_undo);
                ASSERT_TRUE(made) << made.error().message();
                expect_both_settle_on(mover, other, mover_first, c.after);
            }
        }
    }
}

// The mover pasted two lines, pressed Enter in the pasted second line and undid it, then undid
// the paste; the other writer, who saw the paste alone, pasted lines before brown there. The
// other writer's tail keeps the words the Enter's undo gave back, which the paste's undo carried
// out of the deleted line as stand-ins for those the other's tail took: they are no words the
// paste's undo saw there and meant gone.
TEST(MovedText, AnUndonePasteLeavesTheWordsAnotherWritersTailTookFromWhatItsUndoneEnterGaveBack) {
    const MoverStep enter_before_the_second_line = mover_edit([](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P2", 0);
        if (!at) return std::unexpected(Error::Malformed{"no P2"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    });
    for (const vorn::PeerID mover_id : {1, 2}) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(std::string(mover_id == 1 ? "the mover first" : "the mover second") +
                         (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
            Peer mover = peer_of(fox(), mover_id);
            Peer other = Peer::create(3 - mover_id);
            ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
            UndoSetup mover_undo = undo_setup(mover.doc());
            UndoSetup other_undo = undo_setup(other.doc());
            ASSERT_TRUE(paste_lines_before("brown", "P1", "P2 ")(mover, mover_undo));
            settle(mover, other);
            ASSERT_TRUE(enter_before_the_second_line(mover, mover_undo));
            ASSERT_TRUE(revert(false)(mover, mover_undo));
            ASSERT_TRUE(paste_lines_before("brown", "Q1", "Q2 ")(other, other_undo));
            ASSERT_TRUE(revert(false)(mover, mover_undo));
            expect_both_settle_on(mover, other, mover_first,
                                  R"(seq[ "The quick Q1" para "Q2 brown fox" ])");
        }
    }
}

// The mover pressed Enter and typed into the new paragraph while the other writer, unaware,
// pressed Enter further on: that later cut keeps its copies of the characters both took, and
// what the mover typed among its own copies of them belongs in the later cut's paragraph.
TEST(MovedText, TypingAmongCopiesThatLoseToALaterEnterGoesWithTheCopiesThatStay) {
    const MoverStep enter_before_the = mover_edit(
        [](Peer& p) { return drop_value(p.break_text(id(1), 0, MarkerKind::para())); });
    const MoverStep enter_before_quick = mover_edit(
        [](Peer& p) { return drop_value(p.break_text(id(1), 4, MarkerKind::para())); });
    const struct {
        std::string name;
        std::vector<MoverStep> mover;
        std::string after;
    } cases[] = {
        {"an Enter before quick, a word typed before fox",
         {enter_before_quick, mover_edit(type_at_word("fox", 0, "Y "))},
         R"(seq[ "The " para "quick " para "brown Y fox" ])"},
        {"an Enter before quick, letters typed inside brown",
         {enter_before_quick, mover_edit(type_at_word("brown", 2, "Y"))},
         R"(seq[ "The " para "quick " para "brYown fox" ])"},
        {"a word typed after brown, an Enter at the start, a word typed after the first",
         {mover_edit(type_at_word("brown", 5, " Z")), enter_before_the, mover_edit(type_at_word("fox", 0, "Y "))},
         R"(seq[ "" para "The quick " para "brown Z Y fox" ])"},
    };
    for (const auto& c : cases) {
        for (const vorn::PeerID mover_id : {1, 2}) {
            for (const bool mover_first : {true, false}) {
                SCOPED_TRACE(c.name + (mover_id == 1 ? ", the mover first" : ", the mover second") +
                             (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
                Peer mover = peer_of(fox(), mover_id);
                Peer other = Peer::create(3 - mover_id);
                ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
                UndoSetup mover_undo = undo_setup(mover.doc());
                for (const MoverStep& step : c.mover) {
                    const auto made = step(mover, mover_undo);
                    ASSERT_TRUE(made) << made.error().message();
                }
                const auto made = break_before_brown(other);
                ASSERT_TRUE(made) << made.error().message();
                expect_both_settle_on(mover, other, mover_first, c.after);
            }
        }
    }
}

// As above, and once both have it all the writers undo and redo, taking in each other's every
// revert: the mover's undo of the word it typed takes back the copy that went along into the
// later cut's paragraph, wherever that went since, and leaves the Enter; its redo gives the word
// back there.
TEST(MovedText, UndoingTypingThatWentAlongWithTheCopiesThatStayTakesItsCopyBack) {
    const MoverStep enter_before_quick = mover_edit(
        [](Peer& p) { return drop_value(p.break_text(id(1), 4, MarkerKind::para())); });
    struct Revert {
        bool by_mover;
        bool redo;
    };
    constexpr Revert mover_undo{true, false}, mover_redo{true, true}, other_undo{false, false};
    const struct {
        std::string name;
        std::vector<Revert> reverts;
        std::string after;
    } cases[] = {
        {"the word undone", {mover_undo}, R"(seq[ "The " para "quick " para "brown fox" ])"},
        {"the word undone and redone", {mover_undo, mover_redo},
         R"(seq[ "The " para "quick " para "brown Y fox" ])"},
        {"the word undone, redone and undone", {mover_undo, mover_redo, mover_undo},
         R"(seq[ "The " para "quick " para "brown fox" ])"},
        {"the word undone, then the Enter", {mover_undo, mover_undo},
         R"(seq[ "The quick " para "brown fox" ])"},
        {"the other's Enter undone, then the word", {other_undo, mover_undo},
         R"(seq[ "The " para "quick brown fox" ])"},
        {"the word undone, then the other's Enter", {mover_undo, other_undo},
         R"(seq[ "The " para "quick brown fox" ])"},
    };
    for (const auto& c : cases) {
        for (const vorn::PeerID mover_id : {1, 2}) {
            for (const bool mover_first : {true, false}) {
                SCOPED_TRACE(c.name + (mover_id == 1 ? ", the mover first" : ", the mover second") +
                             (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
                Peer mover = peer_of(fox(), mover_id);
                Peer other = Peer::create(3 - mover_id);
                ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
                UndoSetup mover_steps = undo_setup(mover.doc());
                UndoSetup other_steps = undo_setup(other.doc());
                ASSERT_TRUE(enter_before_quick(mover, mover_steps));
                ASSERT_TRUE(mover_edit(type_at_word("fox", 0, "Y "))(mover, mover_steps));
                ASSERT_TRUE(mover_edit(break_before_brown)(other, other_steps));
                expect_both_settle_on(mover, other, mover_first,
                                      R"(seq[ "The " para "quick " para "brown Y fox" ])");
                for (const Revert& step : c.reverts) {
                    if (step.by_mover) {
                        ASSERT_TRUE(revert(step.redo)(mover, mover_steps));
                    } else {
                        ASSERT_TRUE(revert(step.redo)(other, other_steps));
                    }
                    if (mover_first) {
                        settle(mover, other);
                    } else {
                        settle(other, mover);
                    }
                }
                expect_both_settle_on(mover, other, mover_first, c.after);
            }
        }
    }
}

// The mover pasted two lines before fox after a word of its own and, once the other writer had
// them, pressed Enter before that word and undid it; the other writer, unaware of both, forked
// the pasted P1, and the mover typed a word before P2 in what the undo gave back. Without the
// undo the word goes after the choice point, ahead of P2; so it should with it. Disabled until
// that holds: the Enter had deleted the word before the fork's stretch and the stretch, so the
// undo gives back both, with the typing among them, where the Enter cut, before the stretch: the
// fork's repair takes the whole run for text typed ahead of its head and leaves the word there,
// before the choice point and P1.
TEST(MovedText, DISABLED_TypingAmongWhatAnUndoneEnterGaveBackGoesWhereAnUnawareForkTookItsNeighbours) {
    const MoverStep enter_before_a2 = mover_edit([](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "A2", 0);
        if (!at) return std::unexpected(Error::Malformed{"no A2"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    });
    for (const vorn::PeerID mover_id : {1, 2}) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(std::string(mover_id == 1 ? "the mover first" : "the mover second") +
                         (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
            Peer mover = peer_of(fox(), mover_id);
            Peer other = Peer::create(3 - mover_id);
            ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
            UndoSetup mover_undo = undo_setup(mover.doc());
            ASSERT_TRUE(mover_edit(type_at_word("fox", 0, "A2 "))(mover, mover_undo));
            ASSERT_TRUE(paste_lines_before("fox", "P1 P2", "P3 ")(mover, mover_undo));
            settle(mover, other);
            ASSERT_TRUE(enter_before_a2(mover, mover_undo));
            ASSERT_TRUE(revert(false)(mover, mover_undo));
            ASSERT_TRUE(fork_word("P1")(other));
            ASSERT_TRUE(mover_edit(type_at_word("P2", 0, "A6 "))(mover, mover_undo));
            expect_both_settle_on(mover, other, mover_first,
                                  R"(seq[ "The quick brown A2 " alt{"P1" *"P1"} " A6 P2" para "P3 fox" ])");
        }
    }
}

// The mover typed a word after brown, pressed Enter at the start and pasted two lines before fox
// in the text that Enter made, while the other writer, unaware of all three, pressed Enter before
// brown, whose copies keep brown, the word and fox against the mover's: the paste's first line
// follows the word in the other writer's copies, and its second line leads fox's paragraph.
// Disabled until that holds: the first line lies between the mover's lost copy of the space
// before fox and its copy of fox, which the paste's own cut took on, so it is not carried as
// typing amid lost copies: it stays after quick, and the second line stands alone. Without the
// word typed first, it holds.
TEST(MovedText, DISABLED_APasteAfterOwnTypingAmongCopiesLostToAnUnawareEnterFollowsTheTyping) {
    const MoverStep enter_at_the_start = mover_edit(
        [](Peer& p) { return drop_value(p.break_text(id(1), 0, MarkerKind::para())); });
    for (const vorn::PeerID mover_id : {1, 2}) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(std::string(mover_id == 1 ? "the mover first" : "the mover second") +
                         (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
            Peer mover = peer_of(fox(), mover_id);
            Peer other = Peer::create(3 - mover_id);
            ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
            UndoSetup mover_undo = undo_setup(mover.doc());
            ASSERT_TRUE(mover_edit(type_at_word("brown", 5, " A2"))(mover, mover_undo));
            ASSERT_TRUE(break_before_brown(other));
            ASSERT_TRUE(enter_at_the_start(mover, mover_undo));
            ASSERT_TRUE(paste_lines_before("fox", "P1 P2", "P3 ")(mover, mover_undo));
            expect_both_settle_on(mover, other, mover_first,
                                  R"(seq[ "" para "The quick " para "brown A2 P1 P2" para "P3 fox" ])");
        }
    }
}

// The mover pressed Enter before brown while the other writer, unaware, pressed Enter at the
// start and undid it; once both have everything, the mover undoes its Enter and redoes it: the
// tail the redo cuts again shows in the remade paragraph: the undone Enter, whose copies lie back
// in the text, keeps none of it against the redo.
TEST(MovedText, RedoingAnEnterKeepsItsTailAfterAnotherWritersUndoneEnterAtTheStart) {
    for (const vorn::PeerID mover_id : {1, 2}) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(std::string(mover_id == 1 ? "the mover first" : "the mover second") +
                         (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
            Peer mover = peer_of(fox(), mover_id);
            Peer other = Peer::create(3 - mover_id);
            ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
            UndoSetup mover_undo = undo_setup(mover.doc());
            ASSERT_TRUE(drop_value(mover.break_text(id(1), 10, MarkerKind::para())));
            ASSERT_TRUE(enter_undone_in_word("The", 0)(other));
            settle(mover, other);
            for (const bool redo : {false, true}) {
                const auto done = mover.revert_step(mover_undo, redo);
                ASSERT_TRUE(done && *done);
            }
            expect_both_settle_on(mover, other, mover_first,
                                  R"(seq[ "The quick " para "brown fox" ])");
        }
    }
}

// The mover pressed Enter before brown and, once the other writer had it, undid it and forked
// quick, which carried the tail the undo gave back on into a text of its own after the choice
// point; the other writer, unaware of the undo, forked brown at the start of the Enter's
// paragraph. The choice point of brown belongs inside that text, after its space. Disabled until
// that holds: no repair parts a text to put a choice point inside it, so brown's stays where the
// Enter's paragraph lay, after " fox".
TEST(MovedText, DISABLED_AWordForkedInAnUndoneEntersParagraphGoesWhereALaterForkCarriedItsTail) {
    for (const vorn::PeerID mover_id : {1, 2}) {
        for (const bool mover_first : {true, false}) {
            SCOPED_TRACE(std::string(mover_id == 1 ? "the mover first" : "the mover second") +
                         (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
            Peer mover = peer_of(fox(), mover_id);
            Peer other = Peer::create(3 - mover_id);
            ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
            UndoSetup mover_undo = undo_setup(mover.doc());
            ASSERT_TRUE(break_before_brown(mover));
            settle(mover, other);
            ASSERT_TRUE(revert(false)(mover, mover_undo));
            ASSERT_TRUE(fork_word("quick")(mover));
            ASSERT_TRUE(fork_word("brown")(other));
            expect_both_settle_on(
                mover, other, mover_first,
                R"(seq[ "The " alt{"quick" *"quick"} " " alt{"" *"brown"} " fox" ])");
        }
    }
}

// The mover pressed Enter before brown and, once the other writer had it, undid it and forked
// across into the next paragraph, taking the words the undo gave back into the take; the other
// writer, unaware of the undo, pressed Enter before fox in the Enter's paragraph. The new
// paragraph follows brown into the take, where the mover's copy of fox gives way to it.
TEST(MovedText, AnEnterInAnUndoneEntersParagraphFollowsItsHeadIntoALaterForkAcrossTake) {
    const Edit enter_before_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const struct {
        std::string name;
        Edit fork;
        std::string after;
    } cases[] = {
        {"a fork across from the start, which takes the paragraph's text whole",
         fork_across("The", "jumps"),
         R"(seq[ alt{*seq[ "The quick brown " para "fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])"},
        {"a fork across from quick, which copies the paragraph's tail",
         fork_across("quick", "jumps"),
         R"(seq[ "The " alt{*seq[ "quick brown " para "fox" para "jumps" ] seq[ "quick brown " para "jumps" ]} " over" ])"},
    };
    for (const auto& c : cases) {
        for (const vorn::PeerID mover_id : {1, 2}) {
            for (const bool mover_first : {true, false}) {
                SCOPED_TRACE(c.name + (mover_id == 1 ? ", the mover first" : ", the mover second") +
                             (mover_first ? " by id, its edits arrive first" : " by id, the other's arrive first"));
                Peer mover = peer_of(fox_jumps(), mover_id);
                Peer other = Peer::create(3 - mover_id);
                ASSERT_TRUE(other.import(*vorn::export_(mover.doc(), vorn::ExportMode::snapshot())));
                UndoSetup mover_undo = undo_setup(mover.doc());
                ASSERT_TRUE(break_before_brown(mover));
                settle(mover, other);
                ASSERT_TRUE(revert(false)(mover, mover_undo));
                ASSERT_TRUE(c.fork(mover));
                ASSERT_TRUE(enter_before_fox_shown(other));
                expect_both_settle_on(mover, other, mover_first, c.after);
            }
        }
    }
}

// The mover made several steps, the other writer edited a text the last of them made, and the
// mover undoes more than one of them.
TEST(MovedText, UndoingSeveralStepsKeepsWhatAnotherWriterDidInTheTextsTheyMade) {
    struct Case {
        std::string name;
        std::vector<MoverStep> steps;
        Edit concurrent;
        int undos = 0;
        std::string after;
    };
    const std::vector<Case> cases{
        // The first undo carries the words into the fork's take, which the second deletes.
        {"fork of nothing, paste into its take, type into the pasted text",
         {mover_edit(fork_nothing_at_the_end), mover_edit(paste_into_empty_text)},
         type_at_word("Pasted", 3, "ZZZ"),
         2,
         R"(seq[ "The quick brown foxZZZ" ])"},
        // The first undo carries the words in front of the typed X; the second takes X back,
        // not one of them.
        {"type, paste before it, type into the pasted text",
         {mover_edit(type_in_brown), mover_edit(paste_lines)},
         type_at_word("Pasted", 3, "ZZZ"),
         2,
         R"(seq[ "The quick ZZZbrown fox" ])"},
        // The paste's undo gives the Enter's copies back; undoing the Enter takes those for the
        // copies they stand for.
        {"enter, paste into the new paragraph, type into the pasted text",
         {mover_edit(break_before_brown), mover_edit(paste_into_brown)},
         type_at_word("Pasted", 3, "ZZZ"),
         2,
         R"(seq[ "The quick brZZZown fox" ])"},
        // The redone Enter's text gives its tail to the paste, whose undo gives it back; undoing
        // the redo takes that tail with the step, as the revert gives it back to the first text,
        // and the words go where they were typed.
        {"enter undone and redone, paste into the new paragraph, type into the pasted text",
         {mover_edit(break_before_brown), revert(false), revert(true),
          mover_edit(paste_into_brown)},
         type_at_word("Pasted", 3, "ZZZ"),
         2,
         R"(seq[ "The quick brZZZown fox" ])"},
    };
    for (const Case& c : cases) {
        for (const bool edit_first : {true, false}) {
            SCOPED_TRACE(c.name + (edit_first ? ", the edit reaches the mover first"
                                              : ", the edit and the undos cross"));
            expect_undos_keep_the_edit(fox(), c.steps, c.concurrent, c.undos, edit_first, c.after);
        }
    }
}

// The mover redoes a step whose undo gave text back, or undoes its steps again after a redo,
// while the other writer types into that text.
TEST(MovedText, RedoingAStructureEditKeepsWhatAnotherWriterTyped) {
    struct Exchange {};
    using Turn = std::variant<MoverStep, Edit, Exchange>;
    struct Case {
        std::string name;
        std::vector<Turn> turns;
        std::string after;
    };
    const Edit type_in_brown_shown = type_at_word("brown", 2, "ZZZ");
    const Edit delete_ow_in_brown_shown = delete_in_word("brown", 2, 2);
    const Edit delete_across_edge_shown = delete_in_word("quick", 3, 4);
    const Edit break_before_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit fork_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 3));
    };
    const std::vector<Case> cases{
        // Words typed among the given-back letters go with the redo, whether they reached the
        // mover before it or not.
        {"enter undone, the words reach the mover before its redo",
         {mover_edit(break_before_brown), revert(false), Exchange{}, type_in_brown_shown,
          Exchange{}, revert(true)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        {"fork undone, the words reach the mover before its redo",
         {mover_edit(fork_quick), revert(false), Exchange{}, type_at_word("quick", 2, "ZZZ"),
          Exchange{}, revert(true)},
         R"(seq[ "The " alt{"quick" *"quZZZick"} " brown fox" ])"},
        {"fork undone, the words and the redo cross",
         {mover_edit(fork_quick), revert(false), Exchange{}, type_at_word("quick", 2, "ZZZ"),
          revert(true)},
         R"(seq[ "The " alt{"quick" *"quZZZick"} " brown fox" ])"},
        {"paste undone, the words reach the mover before its redo",
         {mover_edit(paste_lines), revert(false), Exchange{}, type_in_brown_shown, Exchange{},
          revert(true)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZZZown fox" ])"},
        {"paste undone, the words and the redo cross",
         {mover_edit(paste_lines), revert(false), Exchange{}, type_in_brown_shown, revert(true)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZZZown fox" ])"},
        // Typed at the given-back text's edge, the words cannot be told from the text around it.
        {"enter undone, words typed at the given-back text's start reach the mover before its "
         "redo",
         {mover_edit(break_before_brown), revert(false), Exchange{},
          type_at_word("brown", 0, "ZZZ"), Exchange{}, revert(true)},
         R"(seq[ "The quick ZZZ" para "brown fox" ])"},
        {"enter undone, the words and the redo cross",
         {mover_edit(break_before_brown), revert(false), Exchange{}, type_in_brown_shown,
          revert(true)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        // The words came to the pasted tail by a move; undoing the redo gives them back as the
        // mover's own characters, and undoing the paste must still tell them from its own.
        {"paste, enter in the cut tail undone, redone and undone again, the paste undone",
         {mover_edit(paste_lines), Exchange{}, type_at_word("fox", 3, "ZZZ"), Exchange{},
          mover_edit(break_before_fox_shown), revert(false), revert(true), revert(false),
          revert(false)},
         R"(seq[ "The quick brown foxZZZ" ])"},
        {"paste, enter in the cut tail as the words cross it, undone, redone and undone again, "
         "the paste undone",
         {mover_edit(paste_lines), Exchange{}, type_at_word("fox", 3, "ZZZ"),
          mover_edit(break_before_fox_shown), Exchange{}, revert(false), revert(true),
          revert(false), revert(false)},
         R"(seq[ "The quick brown foxZZZ" ])"},
        // What the other writer deleted of the given-back text stays deleted in the remade one.
        {"enter undone, a deletion inside the given-back text reaches the mover before its redo",
         {mover_edit(break_before_brown), revert(false), Exchange{}, delete_ow_in_brown_shown,
          Exchange{}, revert(true)},
         R"(seq[ "The quick " para "brn fox" ])"},
        {"enter undone, a deletion inside the given-back text and the redo cross",
         {mover_edit(break_before_brown), revert(false), Exchange{}, delete_ow_in_brown_shown,
          revert(true)},
         R"(seq[ "The quick " para "brn fox" ])"},
        {"enter undone, a deletion across the given-back text's edge reaches the mover before "
         "its redo",
         {mover_edit(break_before_brown), revert(false), Exchange{}, delete_across_edge_shown,
          Exchange{}, revert(true)},
         R"(seq[ "The qui" para "rown fox" ])"},
        {"enter undone, a deletion across the given-back text's edge and the redo cross",
         {mover_edit(break_before_brown), revert(false), Exchange{}, delete_across_edge_shown,
          revert(true)},
         R"(seq[ "The qui" para "rown fox" ])"},
        {"enter undone, all the given-back text deleted before the redo",
         {mover_edit(break_before_brown), revert(false), Exchange{}, delete_in_word("brown", 0, 9),
          Exchange{}, revert(true)},
         R"(seq[ "The quick " para "" ])"},
        // The other writer, unaware of the undo, types into a text it deleted: a repair carries
        // the words into the text the undo gave back to, and the redo takes them back with it.
        // The older step's redo lands in the text the first redo remade, past what was typed
        // there since.
        {"enter and a fork in the new paragraph undone, the enter redone and typed into, the "
         "fork redone",
         {mover_edit(break_before_brown), mover_edit(fork_fox_shown), revert(false), revert(false),
          revert(true), Exchange{}, type_at_word("brown", 0, "ZZZ"), Exchange{}, revert(true)},
         R"(seq[ "The quick " para "ZZZbrown " alt{"fox" *"fox"} ])"},
        {"enter undone, words typed into the deleted paragraph reach the mover before its redo",
         {mover_edit(break_before_brown), Exchange{}, revert(false), type_in_brown_shown,
          Exchange{}, revert(true)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        {"enter undone, words typed into the deleted paragraph and the redo cross",
         {mover_edit(break_before_brown), Exchange{}, revert(false), type_in_brown_shown,
          revert(true)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        // Undoing the redo gives the carried words back where they stood, and redoing again
        // takes them along again.
        {"enter undone, words typed into the deleted paragraph, redone and undone again",
         {mover_edit(break_before_brown), Exchange{}, revert(false), type_in_brown_shown,
          Exchange{}, revert(true), revert(false)},
         R"(seq[ "The quick brZZZown fox" ])"},
        {"enter undone, words typed into the deleted paragraph, redone, undone and redone again",
         {mover_edit(break_before_brown), Exchange{}, revert(false), type_in_brown_shown,
          Exchange{}, revert(true), revert(false), revert(true)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        {"fork undone, words typed into the deleted take reach the mover before its redo",
         {mover_edit(fork_quick), Exchange{}, revert(false), type_at_word("quick", 2, "ZZZ"),
          Exchange{}, revert(true)},
         R"(seq[ "The " alt{"quick" *"quZZZick"} " brown fox" ])"},
        {"fork undone, words typed into the deleted take and the redo cross",
         {mover_edit(fork_quick), Exchange{}, revert(false), type_at_word("quick", 2, "ZZZ"),
          revert(true)},
         R"(seq[ "The " alt{"quick" *"quZZZick"} " brown fox" ])"},
        {"paste undone, words typed into the deleted tail reach the mover before its redo",
         {mover_edit(paste_lines), Exchange{}, revert(false), type_in_brown_shown, Exchange{},
          revert(true)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZZZown fox" ])"},
        {"paste undone, words typed into the deleted tail and the redo cross",
         {mover_edit(paste_lines), Exchange{}, revert(false), type_in_brown_shown, revert(true)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZZZown fox" ])"},
        {"paste undone, words typed into a deleted pasted paragraph reach the mover before its "
         "redo",
         {mover_edit(paste_lines), Exchange{}, revert(false), type_at_word("Second", 2, "ZZZ"),
          Exchange{}, revert(true)},
         R"(seq[ "The quick " "Pasted line" para "SeZZZcond" para "brown fox" ])"},
        {"paste undone, words typed into a deleted pasted paragraph and the redo cross",
         {mover_edit(paste_lines), Exchange{}, revert(false), type_at_word("Second", 2, "ZZZ"),
          revert(true)},
         R"(seq[ "The quick " "Pasted line" para "SeZZZcond" para "brown fox" ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer a = peer_of(fox(), 1);
        UndoSetup undo = undo_setup(a.doc());
        Peer b = Peer::create(2);
        ASSERT_TRUE(b.import(*vorn::export_(a.doc(), vorn::ExportMode::snapshot())));
        for (const Turn& turn : c.turns) {
            if (const auto* step = std::get_if<MoverStep>(&turn)) {
                const auto made = (*step)(a, undo);
                ASSERT_TRUE(made) << made.error().message();
            } else if (const auto* edit = std::get_if<Edit>(&turn)) {
                const auto made = (*edit)(b);
                ASSERT_TRUE(made) << made.error().message();
            } else {
                settle(a, b);
            }
        }
        settle(a, b);
        const auto doc_a = a.document();
        const auto doc_b = b.document();
        ASSERT_TRUE(doc_a && doc_b);
        EXPECT_EQ(shape(*doc_a), c.after);
        EXPECT_EQ(*doc_a, *doc_b);
    }
}

// Two writers wrap the same take at once and one seq loses it; a third writer who saw only one
// of the seqs adds a paragraph to it, which reaches the others after the loser gave its nodes
// away.
TEST(MovedText, WhatAWriterAddsToTheSeqThatLostATakeStillShows) {
    for (const bool first_breaks : {true, false}) {
        SCOPED_TRACE(first_breaks ? "the first writer presses Enter"
                                  : "the second writer presses Enter");
        Peer a = peer_of(fox_takes(), 1);
        Peer b = Peer::create(2);
        Peer c = Peer::create(3);
        const auto base = vorn::export_(a.doc(), vorn::ExportMode::snapshot());
        ASSERT_TRUE(b.import(*base) && c.import(*base));
        ASSERT_TRUE(break_take_before_ick(first_breaks ? a : b));
        Peer& forker = first_breaks ? b : a;
        const auto fork = forker.fork_text(id(5), 0, 2);
        ASSERT_TRUE(fork);
        ASSERT_TRUE(
            c.import(*vorn::export_(forker.doc(), vorn::ExportMode::updates(c.version_vector()))));
        const auto added = c.escape_after(fork->alt);
        ASSERT_TRUE(added);
        ASSERT_TRUE(c.insert_text(*added, 0, "late"));
        settle(a, b);
        settle(c, a);
        settle(a, b);
        settle(c, b);
        const auto doc = a.document();
        ASSERT_TRUE(doc && b.document() && c.document());
        EXPECT_EQ(*doc, *b.document());
        EXPECT_EQ(*doc, *c.document());
        EXPECT_EQ(
            shape(*doc),
            R"(seq[ "The " alt{*seq[ alt{"qu" *"qu"} "late" "" para "ick" ] "quack"} " brown fox" ])");
    }
}

// Three writers on "The quick brown fox"; each step writes on one of them, hands one what
// another has, or undoes or redoes the first one's last step, or undoes another's. Repairs of
// different moves run on different writers, each unaware of the other.
struct Write {
    size_t peer;
    Edit edit;
};
struct Deliver {
    size_t from;
    size_t to;
};
struct UndoFirst {};
struct RedoFirst {};
struct UndoOn {
    size_t peer;
};
using Step = std::variant<Write, Deliver, UndoFirst, RedoFirst, UndoOn>;

struct RaceCase {
    std::string name;
    std::vector<Step> steps;
    std::string after;
    Document (*base)() = fox;
};

Document fox_jumps_dog() {
    return document(seq(100, {text(1, "The quick brown fox"), para(2), text(3, "jumps over"), para(4),
                              text(5, "the dog")}));
}
Document fox_jumps_dog_cat() {
    return document(seq(100, {text(1, "The quick brown fox"), para(2), text(3, "jumps over"), para(4),
                              text(5, "the dog"), para(6), text(7, "the cat")}));
}
// The paster commented on fox in the take of the other writer's fork across, which had crossed
// its paste, and pressed Enter at the start of the pasted second line; the forker, unaware of
// both, undid the fork. The comment shows on the fox the undo gave back, whichever writer's
// changes arrive first. So it does when the paster undid its Enter too: the fork's undo gave fox
// back into the Enter's source, and a repair of the Enter carries it on with the comment that
// the undo's own repair handed to it there.
TEST(MovedText, ACommentOnAForkedWordOutlivesTheForksUndoUnawareOfAnEnterBeforeIt) {
    const struct {
        std::string name;
        bool enter_undone;
        std::string after;
    } cases[] = {
        {"the Enter kept", false,
         R"(seq[ "Pasted line" para "" para "P2 The quick brown fox"<comment 19..22> para "jumps over" para "the dog" ])"},
        {"the Enter undone", true,
         R"(seq[ "Pasted line" para "P2 The quick brown fox"<comment 19..22> para "jumps over" para "the dog" ])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_every_order(
            "the paster", "the forker",
            [&](const bool paster_above, const bool paster_delivers_first) {
                auto [paster, forker] = writers_on(fox_jumps_dog(), paster_above);
                UndoSetup undo = undo_setup(forker.doc());
                UndoSetup paster_undo = undo_setup(paster.doc());
                ASSERT_TRUE(paster.insert_text(id(1), 0, "Pasted line"));
                const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
                ASSERT_TRUE(paster.break_into_lines(id(1), 11, std::span(&second, 1)));
                ASSERT_TRUE(fork_across_from_word("brown", 3, 10)(forker));
                settle(paster, forker);
                ASSERT_TRUE(revert(false)(forker, undo));
                ASSERT_TRUE(comment_word("fox")(paster));
                const auto p2 = shown_word(paster, "P2", 0);
                ASSERT_TRUE(p2);
                ASSERT_TRUE(paster.break_text(p2->node, p2->offset, MarkerKind::para()));
                if (c.enter_undone) {
                    ASSERT_TRUE(revert(false)(paster, paster_undo));
                }
                expect_both_settle_on(paster, forker, paster_delivers_first, c.after);
            });
    }
}

// The forker forked "quick brown"; the other writer, who saw it, showed the other take and marked
// or commented on "quick" there, while the forker, unaware, undid the fork, or undid, redid and
// undid it again. What the other writer put on the word shows on the "quick" the last undo gave
// back, whichever writer's changes arrive first: the redo's note of the other take it remade
// names what the redo took for that take's twins, which its undo gives back.
TEST(MovedText, WhatAWriterPutsOnTheOtherTakeOfAForkOutlivesItsUndoAfterARedo) {
    const struct {
        std::string name;
        Edit put_on_quick;
        std::string after;
    } puts[] = {
        {"a mark", strong_word("quick"), R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"a comment", comment_word("quick"), R"(seq[ "The quick brown fox"<comment 4..9> ])"},
    };
    const struct {
        std::string name;
        std::vector<bool> redos;
    } reverts[] = {
        {"undone", {false}},
        {"undone, redone and undone", {false, true, false}},
    };
    for (const auto& put : puts) {
        for (const auto& steps : reverts) {
            for (const bool forker_delivers_first : {true, false}) {
                SCOPED_TRACE(fmt::format("{}, the fork {}, {} delivers first", put.name,
                                         steps.name,
                                         forker_delivers_first ? "the forker" : "the other"));
                Peer forker = peer_of(fox(), 2);
                Peer other = Peer::create(1);
                ASSERT_TRUE(
                    other.import(*vorn::export_(forker.doc(), vorn::ExportMode::snapshot())));
                UndoSetup undo = undo_setup(forker.doc());
                const auto forked = forker.fork_text(id(1), 4, 15);
                ASSERT_TRUE(forked);
                settle(forker, other);
                ASSERT_TRUE(other.set_active_take(forked->alt, forked->other_take));
                ASSERT_TRUE(put.put_on_quick(other));
                for (const bool redo : steps.redos) ASSERT_TRUE(revert(redo)(forker, undo));
                expect_both_settle_on(forker, other, forker_delivers_first, put.after);
            }
        }
    }
}

// One writer forked across from jumps into the dog's paragraph; the other, unaware, forked across
// from brown to the end of jumps and joined the two paragraphs in its take. Its choice point goes
// into the first fork's take, as it does without the join, so that jumps shows once whichever take
// is shown: the break the join deleted went to no crossing fork, so the head's copy stays in its
// own take.
TEST(MovedText, AForkAcrossJoinedInItsTakeNestsInACrossingForkAcross) {
    in_every_order(
        "the joiner", "the other writer",
        [&](const bool joiner_above, const bool joiner_delivers_first) {
            auto [joiner, other] = writers_on(fox_jumps_dog(), joiner_above);
            ASSERT_TRUE(fork_across_from_word("jumps", 5, 3)(other));
            ASSERT_TRUE(fork_across_from_word("brown", 3, 5)(joiner));
            ASSERT_TRUE(joiner.delete_node(id(2)));
            expect_both_settle_on(
                joiner, other, joiner_delivers_first,
                R"(seq[ "The quick " alt{*seq[ alt{*seq[ "brown fox" "jumps" ] seq[ "brown fox" para "jumps" ]} " over" para "the" ] seq[ "jumps over" para "the" ]} " dog" ])");
        });
}

// One writer forked across from brown into the dog's paragraph and joined, in its take, the
// head to jumps over, or every paragraph there; the other, unaware, forked across the whole
// document. The first fork's choice point goes into the other's take with the head still in its
// own take, the rest of the dog's paragraph going on after it: the head shows once whichever
// take is shown.
TEST(MovedText, AForkAcrossJoinedInItsTakeStaysWholeInAForkAcrossAroundIt) {
    const struct {
        std::string name;
        std::vector<int> joined_breaks;
        std::string after;
    } cases[] = {
        {"the head joined",
         {4},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" para "jumps over" "the" ] seq[ "brown fox" para "jumps over" para "the" ]} " dog" ] seq[ "The quick brown fox" para "jumps over" para "the dog" ]} ])"},
        {"every paragraph of the take joined",
         {2, 4},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" "jumps over" "the" ] seq[ "brown fox" para "jumps over" para "the" ]} " dog" ] seq[ "The quick brown fox" para "jumps over" para "the dog" ]} ])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_every_order("the joiner", "the other writer",
                       [&](const bool joiner_above, const bool joiner_delivers_first) {
                           auto [joiner, other] = writers_on(fox_jumps_dog(), joiner_above);
                           ASSERT_TRUE(fork_across_from_word("The", 5, 7)(other));
                           ASSERT_TRUE(fork_across_from_word("brown", 5, 3)(joiner));
                           for (const int joined : c.joined_breaks) {
                               ASSERT_TRUE(joiner.delete_node(id(joined)));
                           }
                           expect_both_settle_on(joiner, other, joiner_delivers_first, c.after);
                       });
    }
}

// One writer pasted two lines before over, typed lazy after the dog and moved the dog's text up
// to follow fox; the other, unaware, joined every paragraph and forked across from brown to the
// dog's the. The move left the dog's text right after the fork's choice point, not in a take
// around both: the head goes with it, for the mover saw the dog's words as one run, not after
// the pasted lines.
TEST(MovedText, AForkAcrossJoinedInItsTakeLetsItsHeadGoWithASourceMovedAfterIt) {
    in_every_order(
        "the mover", "the other writer",
        [&](const bool mover_above, const bool mover_delivers_first) {
            auto [mover, forker] = writers_on(fox_jumps_dog(), mover_above);
            const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted line")},
                                              MarkerNode{id(51), MarkerKind::para()},
                                              TextNode{id(52), Rope("Second ")}};
            ASSERT_TRUE(mover.paste_nodes(id(3), 6, pasted, {}, {}));
            ASSERT_TRUE(type_after("dog", " lazy")(mover));
            ASSERT_TRUE(mover.move_siblings(id(5), id(5), id(2)));
            ASSERT_TRUE(forker.delete_node(id(2)));
            ASSERT_TRUE(forker.delete_node(id(4)));
            ASSERT_TRUE(fork_across_from_word("brown", 5, 3)(forker));
            expect_both_settle_on(
                mover, forker, mover_delivers_first,
                R"(seq[ "The quick " alt{*seq[ "brown fox" "jumps " "Pasted line" para "Second " "over" ] seq[ "brown fox" "jumps over" "the" ]} "the" " dog lazy" ])");
        });
}

// One writer forked across from brown into the dog's paragraph; the other, having it, showed the
// fork's other take and forked fox there, and undid that or not; the forker, having seen it all,
// undid the fork across. The copies of fox in the other take stand for the fox the undo gives
// back, not for words the other writer typed: fox shows once.
TEST(MovedText, AWordForkedInAForkAcrossOtherTakeGoesWithThatForksUndo) {
    const struct {
        std::string name;
        bool word_fork_undone;
    } cases[] = {{"the word fork standing", false}, {"the word fork undone", true}};
    for (const auto& c : cases) {
        for (const bool forker_above : {false, true}) {
            SCOPED_TRACE(fmt::format("{}; the forker's peer id {} the other's", c.name,
                                     forker_above ? "above" : "below"));
            Peer forker = peer_of(fox_jumps_dog(), forker_above ? 2 : 1);
            UndoSetup forker_undo = undo_setup(forker.doc());
            Peer other = Peer::create(forker_above ? 1 : 2);
            ASSERT_TRUE(other.import(*vorn::export_(forker.doc(), vorn::ExportMode::snapshot())));
            UndoSetup other_undo = undo_setup(other.doc());
            ASSERT_TRUE(fork_across_from_word("brown", 5, 3)(forker));
            settle(forker, other);
            const auto doc = other.document();
            ASSERT_TRUE(doc);
            const AltNode* alt = nullptr;
            for (const DocNode& child : *doc->root.children()) {
                if (child.get<AltNode>()) alt = child.get<AltNode>();
            }
            ASSERT_TRUE(alt && alt->children.size() == 2);
            ASSERT_TRUE(other.set_active_take(alt->id, alt->children[1].id()));
            const auto fox_at = shown_word(other, "fox", 0);
            ASSERT_TRUE(fox_at);
            ASSERT_TRUE(other.fork_text(fox_at->node, fox_at->offset, fox_at->offset + 3));
            if (c.word_fork_undone) {
                ASSERT_TRUE(revert(false)(other, other_undo));
            }
            settle(forker, other);
            ASSERT_TRUE(revert(false)(forker, forker_undo));
            expect_both_settle_on(forker, other, true,
                                  R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])");
        }
    }
}

// The paster pasted two lines before fox and the breaker, who had seen it, pressed Enter before
// fox in the pasted second line; once both had both, each undid its step unaware of the other's
// undo, and the paster edited the fox its undo gave back. Both undos give fox back, shown once,
// with that edit on it. Disabled until that holds: the paste's undo leaves the breaker's Enter
// text standing, so the paster edits the fox there; the breaker's undo deletes that text and
// gives its fox back into the pasted line, which the paste's undo carries into the first text as
// characters it never met. The fork's take follows the breaker's delete and shows empty, the
// typing goes with the deleted text, and the carried fox shows without the edit.
TEST(MovedText, DISABLED_AnEditOfWhatAPastesUndoGaveBackOutlivesAnUndoneEnterInItsTail) {
    const struct {
        std::string name;
        Edit edit_the_given_back_fox;
        std::string after;
    } cases[] = {
        {"fork it",
         [](Peer& p) -> Result<void> {
             const auto at = shown_word(p, "fox", 0);
             if (!at) return std::unexpected(Error::Malformed{"no fox"});
             return drop_value(p.fork_text(at->node, at->offset, at->offset + 3));
         },
         R"(seq[ "The quick brown " alt{*"fox" "fox"} ])"},
        {"type in it", type_at_word("fox", 1, "Z"), R"(seq[ "The quick brown fZox" ])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_every_order(
            "the paster", "the breaker",
            [&](const bool paster_above, const bool paster_delivers_first) {
                auto [paster, breaker] = writers_on(fox(), paster_above);
                UndoSetup paster_undo = undo_setup(paster.doc());
                UndoSetup breaker_undo = undo_setup(breaker.doc());
                const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                                  MarkerNode{id(51), MarkerKind::para()},
                                                  TextNode{id(52), Rope("P2 ")}};
                ASSERT_TRUE(mover_edit([&](Peer& p) {
                    return drop_value(p.paste_nodes(id(1), 16, pasted, {}, {}));
                })(paster, paster_undo));
                settle(paster, breaker);
                ASSERT_TRUE(mover_edit([](Peer& p) -> Result<void> {
                    const auto at = shown_word(p, "fox", 0);
                    if (!at) return std::unexpected(Error::Malformed{"no fox"});
                    return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
                })(breaker, breaker_undo));
                settle(paster, breaker);
                ASSERT_TRUE(revert(false)(breaker, breaker_undo));
                ASSERT_TRUE(revert(false)(paster, paster_undo));
                ASSERT_TRUE(c.edit_the_given_back_fox(paster));
                expect_both_settle_on(paster, breaker, paster_delivers_first, c.after);
            });
    }
}

// How many times `word` shows in `doc` with each take of every choice point shown in turn, the
// other choice points as configured.
std::vector<size_t> shown_counts(const Document& doc, std::string_view word) {
    const auto count = [&](const AltConfiguration& configuration) {
        size_t n = 0;
        const Projection shown = Projection::build(doc.root, configuration);
        for (const TextEntry& entry : shown.texts) {
            const auto node = find_node(doc.root, entry.node);
            const auto* text = node ? node->get<TextNode>() : nullptr;
            if (!text) continue;
            const std::string_view all = text->text.str();
            for (size_t at = all.find(word); at != std::string::npos; at = all.find(word, at + 1)) ++n;
        }
        return n;
    };
    std::vector<size_t> counts{count(doc.configuration)};
    const std::function<void(const DocNode&)> each_take = [&](const DocNode& node) {
        if (const auto* alt = node.get<AltNode>()) {
            for (const DocNode& take : alt->children) {
                AltConfiguration configuration = doc.configuration;
                configuration[alt->id] = take.id();
                counts.push_back(count(configuration));
            }
        }
        if (const auto* seq = node.get<SeqNode>()) {
            for (const DocNode& child : seq->children) each_take(child);
        } else if (const auto* alt = node.get<AltNode>()) {
            for (const DocNode& child : alt->children) each_take(child);
        }
    };
    each_take(doc.root);
    return counts;
}

// The paster pasted two lines before fox and the breaker, who had seen it, pressed Enter before
// fox in the pasted second line; once both had both, each undid its step unaware of the other's
// undo, and the paster forked fox in the Enter's text that the paste's undo left standing. The
// breaker's undo gives fox back to the pasted line, which the paste's undo, unaware, carries on
// into the first text: fox shows once, never twice whichever take is shown, and in every order
// of delivery. A fork of the whole text loses its other take's copy, as when the undo gives the
// words straight back to a text that stands. A fork of the text's first word keeps it in the
// take, the copy carried on goes, and the rest of the text follows the choice point; that the
// other take shows none is a fault of its own.
TEST(MovedText, AWordForkedInAnEntersTextThatAPastesUndoLeftShowsOnceAfterBothUndos) {
    const struct {
        std::string name;
        Document (*base)();
        std::vector<std::string> words;
    } cases[] = {
        {"the Enter's text forked whole", fox, {"brown", "fox"}},
        {"the first word of the Enter's text forked",
         [] { return document(seq(100, {text(1, "The quick brown fox dog")})); },
         {"brown", "fox", "dog"}},
    };
    for (const auto& c : cases) {
        std::optional<Document> first_order;
        SCOPED_TRACE(c.name);
        in_every_order(
            "the paster", "the breaker",
            [&](const bool paster_above, const bool paster_delivers_first) {
                auto [paster, breaker] = writers_on(c.base(), paster_above);
                UndoSetup paster_undo = undo_setup(paster.doc());
                UndoSetup breaker_undo = undo_setup(breaker.doc());
                const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                                  MarkerNode{id(51), MarkerKind::para()},
                                                  TextNode{id(52), Rope("P2 ")}};
                ASSERT_TRUE(paster.paste_nodes(id(1), 16, pasted, {}, {}));
                settle(paster, breaker);
                const auto fox_at = shown_word(breaker, "fox", 0);
                ASSERT_TRUE(fox_at);
                ASSERT_TRUE(breaker.break_text(fox_at->node, fox_at->offset, MarkerKind::para()));
                settle(paster, breaker);
                ASSERT_TRUE(revert(false)(breaker, breaker_undo));
                ASSERT_TRUE(revert(false)(paster, paster_undo));
                const auto forked = shown_word(paster, "fox", 0);
                ASSERT_TRUE(forked);
                ASSERT_TRUE(paster.fork_text(forked->node, forked->offset, forked->offset + 3));
                if (paster_delivers_first) {
                    settle(paster, breaker);
                } else {
                    settle(breaker, paster);
                }
                const auto doc_paster = paster.document();
                const auto doc_breaker = breaker.document();
                ASSERT_TRUE(doc_paster && doc_breaker);
                for (const std::string& word : c.words) {
                    const std::vector<size_t> shown = shown_counts(*doc_paster, word);
                    EXPECT_EQ(shown.front(), 1u) << word;
                    EXPECT_LE(std::ranges::max(shown), 1u) << word;
                }
                EXPECT_EQ(*doc_paster, *doc_breaker);
                if (!first_order) first_order = *doc_paster;
                EXPECT_EQ(shape(*doc_paster), shape(*first_order));
            });
    }
}

// The breaker pressed Enter at the start of the dog's paragraph, unaware of the other writer's
// fork of dog; once both had both, the breaker undid its Enter and typed after dog in the take,
// and the forker, unaware of that undo and of the typing, undid its fork. The typing stays after
// the dog given back: the forker's repair put it after its own dog given back into the Enter's
// text, which the breaker's undo had deleted, and the breaker carries it on after that dog.
TEST(MovedText, TypingInAForksTakeOutlivesTheForksUndoUnawareOfAnEntersUndo) {
    in_every_order("the breaker", "the forker",
                   [&](const bool breaker_above, const bool breaker_delivers_first) {
                       auto [breaker, forker] = writers_on(fox_jumps_dog(), breaker_above);
                       UndoSetup breaker_undo = undo_setup(breaker.doc());
                       UndoSetup forker_undo = undo_setup(forker.doc());
                       ASSERT_TRUE(forker.fork_text(id(5), 4, 7));
                       ASSERT_TRUE(breaker.break_text(id(5), 0, MarkerKind::para()));
                       settle(breaker, forker);
                       ASSERT_TRUE(revert(false)(breaker, breaker_undo));
                       ASSERT_TRUE(type_at_word("dog", 3, " Z")(breaker));
                       ASSERT_TRUE(revert(false)(forker, forker_undo));
                       expect_both_settle_on(
                           breaker, forker, breaker_delivers_first,
                           R"(seq[ "The quick brown fox" para "jumps over" para "the dog Z" ])");
                   });
}

Document fox_jumps_the_lazy_old_dog() {
    return document(seq(100, {text(1, "The quick brown fox"), para(2), text(3, "jumps over"), para(4),
                              text(5, "the lazy old dog")}));
}
Edit join_the_dog = [](Peer& p) { return p.delete_node(id(4)); };
// As a block move to the top does it: the paragraph with the break before it, then the break on
// behind the paragraph.
Edit move_the_dog_to_the_top = [](Peer& p) -> Result<void> {
    TRY(p.move_siblings(id(4), id(5), id(1)));
    return p.move_siblings(id(4), id(4), id(1));
};
Edit move_the_dog_with_its_break_up = [](Peer& p) { return p.move_siblings(id(4), id(5), id(2)); };
Edit paste_before_dog = [](Peer& p) {
    const std::vector<DocNode> pasted{TextNode{id(50), Rope("Pasted line")}, MarkerNode{id(51), MarkerKind::para()},
                                      TextNode{id(52), Rope("Second")}, MarkerNode{id(53), MarkerKind::para()}};
    return drop_value(p.paste_nodes(id(5), 4, pasted, {}, {}));
};

Edit type_bang_at_end = [](Peer& p) { return p.insert_text(id(1), 19, "!"); };
Edit break_before_quick = [](Peer& p) {
    return drop_value(p.break_text(id(1), 4, MarkerKind::para()));
};
Edit fork_brown = [](Peer& p) { return drop_value(p.fork_text(id(1), 10, 15)); };
Edit fork_fox = [](Peer& p) { return drop_value(p.fork_text(id(1), 16, 19)); };
Edit fork_the_whole_fox = [](Peer& p) { return drop_value(p.fork_text(id(1), 0, 19)); };
Edit type_z_in_fox = [](Peer& p) { return p.insert_text(id(1), 17, "Z"); };
Edit fork_nothing_before_brown = [](Peer& p) { return drop_value(p.fork_text(id(1), 10, 10)); };
// "brown" in the text that took "quick brown fox": the node after the first marker.
Edit type_word_before_brown = [](Peer& p) { return p.insert_text(id(1), 10, "ZZ "); };
Edit take_back_the_word_before_brown = [](Peer& p) { return p.delete_text(id(1), 10, 3); };
Edit break_at_the_paragraphs_start = [](Peer& p) { return drop_value(p.break_text(id(1), 0, MarkerKind::para())); };
Edit fork_quick_to_the_word_before_fox = [](Peer& p) { return drop_value(p.fork_text(id(1), 4, 19)); };
// The first word of the line an Enter before brown made.
Edit fork_brown_at_the_line_start = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const auto* top = doc->root.children();
    if (!top || top->size() < 3) return std::unexpected(Error::Malformed{"test document"});
    return drop_value(p.fork_text((*top)[2].id(), 0, 5));
};
Edit fork_brown_after_break = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const auto* top = doc->root.children();
    if (!top || top->size() < 3) return std::unexpected(Error::Malformed{"test document"});
    return drop_value(p.fork_text((*top)[2].id(), 6, 11));
};

// In the last top text, which the paste before brown cut off: "brown fox", 6 f.
Edit paste_before_fox_in_the_pasted_tail = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const auto* top = doc->root.children();
    if (!top || top->empty()) return std::unexpected(Error::Malformed{"test document"});
    const std::vector<DocNode> pasted{TextNode{id(60), Rope("More")}, MarkerNode{id(61), MarkerKind::para()},
                                      TextNode{id(62), Rope("Lines")}, MarkerNode{id(63), MarkerKind::para()}};
    return drop_value(p.paste_nodes(top->back().id(), 6, pasted, {}, {}));
};
// As a block move to the top does it: the last text with the break before it, then the break on
// behind the text.
Edit move_the_last_text_to_the_top = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const auto* top = doc->root.children();
    if (!top || top->size() < 3) return std::unexpected(Error::Malformed{"test document"});
    const Ulid first = top->front().id();
    const Ulid line_break = (*top)[top->size() - 2].id();
    TRY(p.move_siblings(line_break, top->back().id(), first));
    return p.move_siblings(line_break, line_break, first);
};

// In the first top text: "brown fZox" there, 6 f.
Edit break_the_first_text_before_fzox = [](Peer& p) -> Result<void> {
    const auto doc = p.document();
    if (!doc) return std::unexpected(doc.error());
    const auto* top = doc->root.children();
    if (!top || top->empty()) return std::unexpected(Error::Malformed{"test document"});
    return drop_value(p.break_text(top->front().id(), 6, MarkerKind::para()));
};

Edit fork_across_everything = [](Peer& p) { return drop_value(p.fork_across(id(1), 0, id(5), 7)); };
Edit fork_across_fox_to_the = [](Peer& p) { return drop_value(p.fork_across(id(1), 16, id(5), 3)); };
Edit fork_across_the_start_to_jumps = [](Peer& p) { return drop_value(p.fork_across(id(1), 0, id(3), 5)); };
Edit fork_across_the_start_to_the = [](Peer& p) { return drop_value(p.fork_across(id(1), 0, id(5), 3)); };
Edit break_before_over = [](Peer& p) { return drop_value(p.break_text(id(3), 6, MarkerKind::para())); };
Edit fork_across_brown_to_the = [](Peer& p) { return drop_value(p.fork_across(id(1), 10, id(5), 3)); };
Edit fork_across_brown_into_dog = [](Peer& p) { return drop_value(p.fork_across(id(1), 10, id(5), 5)); };
Edit fork_across_over_to_the_end = [](Peer& p) { return drop_value(p.fork_across(id(3), 6, id(5), 7)); };

// Two block moves that put the paragraphs back as they were: the dog with its break above jumps,
// then jumps with its break above the dog.
Edit move_the_dog_up_and_jumps_back_above_it = [](Peer& p) -> Result<void> {
    TRY(p.move_siblings(id(4), id(5), id(2)));
    return p.move_siblings(id(2), id(3), id(4));
};
Edit break_the_dog_move_its_head_up_and_join_it = [](Peer& p) -> Result<void> {
    TRY(drop_value(p.break_text(id(5), 4, MarkerKind::para())));
    TRY(p.move_siblings(id(4), id(5), id(2)));
    return p.delete_node(id(4));
};
// As a block move of the first paragraph to the end does it: the paragraph with the break after
// it, then that break on before it, to open it there.
Edit move_the_fox_to_the_end = [](Peer& p) -> Result<void> {
    TRY(p.move_siblings(id(1), id(2), std::nullopt));
    return p.move_siblings(id(2), id(2), id(1));
};

// As two block moves do it: the dog to the top, then jumps right after it, so that the break
// that opened the dog now opens the fox.
Edit move_the_dog_to_the_top_and_jumps_after_it = [](Peer& p) -> Result<void> {
    TRY(p.move_siblings(id(4), id(5), id(1)));
    TRY(p.move_siblings(id(4), id(4), id(1)));
    return p.move_siblings(id(2), id(3), id(4));
};
Edit fork_across_over_to_the_and_fork_the = [](Peer& p) -> Result<void> {
    TRY(drop_value(p.fork_across(id(3), 6, id(5), 3)));
    return drop_value(p.fork_text(id(1), 0, 3));
};

// One writer forked across from brown to the end of "old", showed the other take and forked "old"
// there, then marked or commented on the word in that fork's take; the other writer, unaware,
// pasted two lines before "lazy", whose tail keeps the words both took. What the first writer put
// on the fork's copy of the other take's copy shows on the tail's "old", whichever writer's
// changes arrive first.
TEST(MovedText, WhatAWriterPutsOnAWordForkedInTheOtherTakeOfAForkAcrossFollowsTheTailThatWins) {
    const struct {
        std::string name;
        Edit put_on_old;
        std::string after;
    } cases[] = {
        {"a mark", strong_word("old"),
         R"(seq[ "The quick " alt{seq[ "brown fox" para "jumps over" para "the P1" ] *seq[ "brown fox" para "jumps over" para "the " alt{"" *""} ]} "" para "P2 lazy old dog"<strong 8..11> ])"},
        {"a comment", comment_word("old"),
         R"(seq[ "The quick " alt{seq[ "brown fox" para "jumps over" para "the P1" ] *seq[ "brown fox" para "jumps over" para "the " alt{"" *""} ]} "" para "P2 lazy old dog"<comment 8..11> ])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_every_order(
            "the paster", "the forker",
            [&](const bool paster_above, const bool paster_delivers_first) {
                auto [paster, forker] = writers_on(fox_jumps_the_lazy_old_dog(), paster_above);
                const auto forked = forker.fork_across(id(1), 10, id(5), 12);
                ASSERT_TRUE(forked);
                ASSERT_TRUE(forker.set_active_take(forked->alt, forked->other_take));
                ASSERT_TRUE(fork_word("old")(forker));
                ASSERT_TRUE(c.put_on_old(forker));
                UndoSetup paster_undo = undo_setup(paster.doc());
                ASSERT_TRUE(paste_lines_before("lazy", "P1", "P2 ")(paster, paster_undo));
                expect_both_settle_on(paster, forker, paster_delivers_first, c.after);
            });
    }
}

TEST(MovedText, RepairsThatRaceKeepOneCopy) {
    // As a writer pastes two lines before `at` in "the lazy old dog": the first typed, the second
    // broken off with the tail.
    const auto paste_lines_in_the_dog = [](uint64_t at, std::string first) -> Edit {
        return [=](Peer& p) -> Result<void> {
            TRY(p.insert_text(id(5), at, first));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
            return drop_value(p.break_into_lines(id(5), at + 2, std::span(&line, 1)));
        };
    };
    const Edit fork_the_whole_dog_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_text(id(5), 0, 16));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const std::string fox_moved_to_the_end_and_forked_across =
        R"(seq[ " over" para "the dog" para "The quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} ])";
    const std::string fox_opened_again_after_jumps =
        R"(seq[ " dog" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} para alt{"The" *"The"} " quick brown fox" ])";
    const std::vector<RaceCase> cases{
        // The Enter's writer saw the fork of its line's first word before undoing the Enter:
        // the rest of the line goes back after the choice point, not before it.
        {"an Enter undone after another writer forked the first word of its line",
         {Write{0, break_before_brown}, Deliver{0, 1}, Write{1, fork_brown_at_the_line_start},
          Deliver{1, 0}, UndoFirst{}},
         R"(seq[ "The quick " alt{"brown" *"brown"} " fox" ])"},
        // Both movers repair the typing before either sees the other's move.
        {"two writers press Enter at one place while a third types past it",
         {Write{1, break_before_brown}, Write{2, break_before_brown}, Write{0, type_bang_at_end},
          Deliver{1, 0}, Deliver{0, 2}, Deliver{0, 1}},
         R"(seq[ "The quick " para "" para "brown fox!" ])"},
        // The losing move's copies went on into a fork before it learnt that they lose: they
        // leave both its takes.
        {"the losing copies were forked on",
         {Write{0, fork_brown}, Write{1, break_before_quick}, Write{1, fork_brown_after_break}},
         R"(seq[ "The " para "quick " alt{"brown" *"brown"} " fox" alt{"" *""} "" ])"},
        // A writer who had both Enters but not the first one's repair copied the typing for the
        // second, whose copies lose; the mover had undone the second and carried that copy out
        // of the paragraph the undo deleted.
        {"the mover undoes an Enter whose losing copy another writer made",
         {Write{0, break_before_fox}, Write{2, type_z_in_fox}, Write{0, break_before_quick},
          Deliver{2, 1}, Deliver{0, 1}, UndoFirst{}, Deliver{2, 0}, Deliver{0, 1}, Deliver{1, 0}},
         R"(seq[ "The quick brown " para "fZox" ])"},
        // Two writers each copied the typing into the moved tail, and the mover's undo and redo
        // ended its record of the move before the second copy reached it.
        {"an Enter undone and redone before the second writer's repair arrives",
         {Write{1, type_z_in_brown}, Deliver{1, 2}, Write{0, break_before_brown}, Deliver{0, 1},
          Deliver{0, 2}, UndoFirst{}, RedoFirst{}, Deliver{1, 0}},
         R"(seq[ "The quick " para "brZown fox" ])"},
        {"a fork of nothing undone and redone before the second writer's repair arrives",
         {Write{1, type_z_in_brown}, Deliver{1, 2}, Write{0, fork_nothing_before_brown},
          Deliver{0, 1}, Deliver{0, 2}, UndoFirst{}, RedoFirst{}, Deliver{1, 0}},
         R"(seq[ "The quick " alt{"" *""} "brZown fox" ])"},
        // The writer who forked the text whole placed the third writer's fork, cut further on,
        // in its take before the first cuts arrived: they go before it all the same.
        {"a text forked whole while two writers cut it, one forking a word and pressing Enter",
         {Write{1, fork_brown}, Write{1, break_before_quick}, Write{2, fork_the_whole_fox},
          Write{0, fork_fox}},
         R"(seq[ alt{*seq[ "The " para "quick " alt{"brown" *"brown"} " " alt{"fox" *"fox"} ] "The quick brown fox"} ])"},
        // The mover and a writer who had the undo from the third each copied the typing beside
        // the given-back tail; the redo came between.
        {"a paste's undo repaired by two writers, redone between their repairs",
         {Write{0, paste_lines}, UndoFirst{}, Deliver{0, 2}, Write{1, type_z_in_brown},
          Deliver{1, 0}, Deliver{2, 1}, RedoFirst{}, Deliver{1, 0}},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brZown fox" ])"},
        // The second writer's repair of its typing into the Enter's copies crosses the mover's
        // own repair of it, which the redo's move made.
        {"an Enter undone and redone while another writer, unaware, types into its tail, both repairing the typing",
         {Write{0, break_before_brown}, UndoFirst{}, RedoFirst{}, Write{1, type_z_in_brown},
          Deliver{1, 2}, Deliver{0, 1}, Deliver{2, 0}},
         R"(seq[ "The quick " para "brZown fox" ])"},
        // The join reaches the writer who moved the dog to the top first: its break comes back
        // there. The other move, arriving later, stands for the paragraph: the break follows it.
        {"a joined paragraph two writers move at once, the join arriving first",
         {Write{0, join_the_dog}, Write{1, move_the_dog_to_the_top}, Write{2, move_the_dog_with_its_break_up},
          Deliver{0, 1}},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        {"a joined paragraph two writers move at once, the move to the top standing",
         {Write{0, join_the_dog}, Write{1, move_the_dog_with_its_break_up}, Write{2, move_the_dog_to_the_top},
          Deliver{0, 2}},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The Enter took the whole paragraph and its copies yield to the fork's: the word's
        // writer took it back in the source, which the Enter's taking had already emptied there.
        {"a word taken back while one writer presses Enter before the paragraph and another forks across the word",
         {Write{1, type_word_before_brown}, Deliver{1, 0}, Deliver{1, 2}, Write{1, take_back_the_word_before_brown},
          Write{0, break_at_the_paragraphs_start}, Write{2, fork_quick_to_the_word_before_fox}},
         R"(seq[ "" para "The " alt{"quick brown " *"quick brown "} "fox" ])"},
        {"a word taken back while one writer presses Enter before the paragraph and another forks across the word, the writers the other way round",
         {Write{2, type_word_before_brown}, Deliver{2, 0}, Deliver{2, 1}, Write{2, take_back_the_word_before_brown},
          Write{0, break_at_the_paragraphs_start}, Write{1, fork_quick_to_the_word_before_fox}},
         R"(seq[ "" para "The " alt{"quick brown " *"quick brown "} "fox" ])"},
        // The second writer's repair carried the paste's tail up with the paragraph; the undo,
        // which had not seen the paste, brings the paragraph back without it: the tail follows.
        {"a paste into a paragraph another writer moves up and back, the move repaired before the undo arrives",
         {Write{1, paste_before_dog}, Write{0, move_the_dog_with_its_break_up}, Deliver{0, 1}, UndoFirst{}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " "Pasted line" para "Second" para "dog" ])",
         fox_jumps_dog},
        // Two writers pasted lines into a text a third forked whole, each unaware of the fork and
        // of the other's paste, the second before the first's cut: the first's tail, which keeps
        // the words both took, follows the second's into the take the text went to, though a
        // repair that saw the first paste wrapped the text in a seq there.
        {"two pastes into a text forked whole, the second after the first arrived",
         {Write{2, fork_the_whole_dog_showing_the_copy}, Write{1, paste_lines_in_the_dog(9, "P1")},
          Write{0, paste_lines_in_the_dog(0, "Q1")}, Deliver{1, 0}},
         R"(seq[ "The quick brown fox" para "jumps over" para alt{seq[ "Q1" para "P2 the lazy P1" para "P2 old dog" ] *"the lazy old dog"} ])",
         fox_jumps_the_lazy_old_dog},
        // The fork from the start took the head "jumps" and lost the break before it to the fork
        // from "fox", whose take holds the rest of that paragraph: the head joins it there.
        {"three writers fork across paragraphs at once: all of it, from fox to the, and from the start to jumps",
         {Write{0, fork_across_everything}, Write{1, fork_across_fox_to_the},
          Write{2, fork_across_the_start_to_jumps}},
         R"(seq[ alt{*seq[ alt{*seq[ "The quick brown " ] seq[ "The quick brown fox" para "jumps" ]} alt{*seq[ "fox" para "jumps" " over" para "the" ] seq[ "fox" para "jumps over" para "the" ]} " dog" ] seq[ "The quick brown fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog},
        // The fork from the start reached the writer who forked from "fox" first, whose repair put
        // its choice point in that take: it goes first in the take of the fork of all of it, which
        // began with the same paragraph and took more.
        {"three writers fork across paragraphs at once, the fork from the start reaching the fork from fox first",
         {Write{0, fork_across_everything}, Write{1, fork_across_fox_to_the},
          Write{2, fork_across_the_start_to_jumps}, Deliver{0, 1}, Deliver{1, 0}},
         R"(seq[ alt{*seq[ alt{*seq[ "The quick brown " ] seq[ "The quick brown fox" para "jumps" ]} alt{*seq[ "fox" para "jumps" " over" para "the" ] seq[ "fox" para "jumps over" para "the" ]} " dog" ] seq[ "The quick brown fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog},
        {"three writers fork across paragraphs at once, the fork from the start reaching the fork from fox first, the writers the other way round",
         {Write{2, fork_across_everything}, Write{0, fork_across_fox_to_the},
          Write{1, fork_across_the_start_to_jumps}, Deliver{0, 1}, Deliver{1, 0}},
         R"(seq[ alt{*seq[ alt{*seq[ "The quick brown " alt{*seq[ "fox" para "jumps" " over" para "the" ] seq[ "fox" para "jumps over" para "the" ]} ] seq[ "The quick brown fox" para "jumps" ]} " dog" ] seq[ "The quick brown fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog},
        // The first writer pasted into the tail of the third writer's paste and undid it, giving
        // fox back to that tail, while the second writer, unaware of the undo, moved the first
        // paste's tail, fox, to the top; the third, unaware of both, undid its paste, deleting the
        // text fox went back to, and carried fox out of it: fox goes on to the top all the same,
        // where the mover saw it, into the start of the paragraph there.
        {"a paste into another writer's pasted tail undone, its own tail moved to the top unaware, and the other paste undone unaware of both",
         {Write{2, paste_lines}, Deliver{2, 0}, Deliver{2, 1}, Write{0, paste_before_fox_in_the_pasted_tail},
          Deliver{0, 1}, Deliver{0, 2}, UndoFirst{}, Write{1, move_the_last_text_to_the_top}, UndoOn{2},
          Deliver{0, 2}, Deliver{2, 0}, Deliver{1, 0}},
         R"(seq[ para "foxThe quick brown " ])"},
        // The second writer typed into the tail of the first one's Enter, moved that tail to
        // the top and, unaware of the Enter's undo, pressed Enter inside it: the tail the undo
        // gave back goes to the top, its start before that writer's break, its end, which the
        // break took on, after it.
        {"an Enter undone unaware of another writer's move of its tail to the top and of an Enter there",
         {Write{0, break_before_brown}, Write{1, type_z_in_fox}, Deliver{0, 1}, Deliver{1, 0},
          Write{1, move_the_last_text_to_the_top}, UndoFirst{}, Write{1, break_the_first_text_before_fzox}},
         R"(seq[ "brown " para "fZox" para "The quick " ])"},
        // The paster's repair, on the fork's arrival, wrapped the text forked whole, the take in
        // use, in a seq with the paste's lines; the fork's undo deletes that seq with the choice
        // point, and the lines go back beside the text it gives back, apart, not flat into it.
        {"a text forked whole while another writer pastes lines into it, the fork undone",
         {Write{0, fork_the_whole_fox}, Write{1, paste_lines}, Deliver{0, 1}, Deliver{1, 0}, UndoFirst{}},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox" ])"},
        // One writer moved the dog up and jumps back above it; the other, unaware, moved the
        // dog's head up with its break and joined it to the fox, deleting that break. The break
        // comes back where the first mover put it, behind the Enter's tail it had not seen, and
        // parts the paragraphs on either side of it.
        {"a paragraph moved up and back while another writer moves its head up and joins it",
         {Write{1, move_the_dog_up_and_jumps_back_above_it}, Write{2, break_the_dog_move_its_head_up_and_join_it}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " para "dog" ])", fox_jumps_dog},
        {"a paragraph moved up and back while another writer moves its head up and joins it, the writers the other way round",
         {Write{2, move_the_dog_up_and_jumps_back_above_it}, Write{1, break_the_dog_move_its_head_up_and_join_it}},
         R"(seq[ "The quick brown fox" para "the " para "dog" para "jumps over" ])", fox_jumps_dog},
        {"a paragraph moved up and back while another writer moves its head up and joins it, the join arriving first",
         {Write{1, move_the_dog_up_and_jumps_back_above_it}, Write{2, break_the_dog_move_its_head_up_and_join_it},
          Deliver{2, 0}, Deliver{0, 1}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " para "dog" ])", fox_jumps_dog},
        {"a paragraph moved up and back while another writer moves its head up and joins it, the moves arriving first",
         {Write{1, move_the_dog_up_and_jumps_back_above_it}, Write{2, break_the_dog_move_its_head_up_and_join_it},
          Deliver{1, 0}, Deliver{0, 2}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " para "dog" ])", fox_jumps_dog},
        // One writer moved the first paragraph to the end, its break carried along to open it
        // there; the other, unaware, forked across from brown into the next paragraph, taking
        // that break into the take. The break parts the take's lines, and a new one opens the
        // moved paragraph after the dog, under both orders of the writers and of delivery.
        {"the first paragraph moved to the end while another writer forks across its break",
         {Write{1, move_the_fox_to_the_end}, Write{2, fork_across_paragraphs}},
         fox_moved_to_the_end_and_forked_across, fox_jumps_dog},
        {"the first paragraph moved to the end while another writer forks across its break, the writers the other way round",
         {Write{2, move_the_fox_to_the_end}, Write{1, fork_across_paragraphs}},
         fox_moved_to_the_end_and_forked_across, fox_jumps_dog},
        {"the first paragraph moved to the end while another writer forks across its break, the fork arriving first",
         {Write{1, move_the_fox_to_the_end}, Write{2, fork_across_paragraphs}, Deliver{2, 0}, Deliver{0, 1}},
         fox_moved_to_the_end_and_forked_across, fox_jumps_dog},
        {"the first paragraph moved to the end while another writer forks across its break, the move arriving first",
         {Write{1, move_the_fox_to_the_end}, Write{2, fork_across_paragraphs}, Deliver{1, 0}, Deliver{0, 2}},
         fox_moved_to_the_end_and_forked_across, fox_jumps_dog},
        // One writer moved the dog to the top and jumps after it, which carried the dog's break
        // on to open the fox; the other, unaware, forked across from over into the dog's
        // paragraph, taking that break, and forked the fox's first word. A new break opens the
        // fox again, its choice point of the word leading it, under both orders of the writers.
        {"two paragraphs moved over the first while another writer forks across the break and the first word",
         {Write{1, move_the_dog_to_the_top_and_jumps_after_it}, Write{2, fork_across_over_to_the_and_fork_the}},
         fox_opened_again_after_jumps, fox_jumps_dog},
        {"two paragraphs moved over the first while another writer forks across the break and the first word, the writers the other way round",
         {Write{2, move_the_dog_to_the_top_and_jumps_after_it}, Write{1, fork_across_over_to_the_and_fork_the}},
         fox_opened_again_after_jumps, fox_jumps_dog},
        // One writer forked across from brown to the; another, unaware, from over to the end,
        // which took the dog's paragraph whole and cut jumps's, a text the first fork took
        // whole: the second fork's choice point goes after jumps in the first one's take, and
        // the first fork's head follows the dog into the second one's take there. A third
        // writer's Enter before fox had the second fork before the first.
        {"two forks across that overlap reaching a writer who pressed Enter inside the first",
         {Write{1, fork_across_over_to_the_end}, Write{0, break_before_fox}, Write{2, fork_across_brown_to_the},
          Deliver{1, 0}, Deliver{2, 0}},
         R"(seq[ "The quick " alt{*seq[ "brown " para "fox" para "jumps " alt{*seq[ "over" para "the" " dog" ] seq[ "over" para "the dog" ]} ] seq[ "brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        {"two forks across that overlap reaching a writer who pressed Enter inside the first, the writers the other way round",
         {Write{2, fork_across_over_to_the_end}, Write{0, break_before_fox}, Write{1, fork_across_brown_to_the},
          Deliver{2, 0}, Deliver{1, 0}},
         R"(seq[ "The quick " alt{*seq[ "brown " para "fox" para "jumps " alt{*seq[ "over" para "the" " dog" ] seq[ "over" para "the dog" ]} ] seq[ "brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        // The second fork's writer then forked the, in its take, and the first fork went on into
        // dog: that choice point, whose copies win over the first fork's head, stays before what
        // that head keeps, in the second take, with the break before it that both forks took.
        {"two forks across that overlap, the second's writer forking the word the first's head takes",
         {Write{1, fork_across_over_to_the_end}, Write{1, fork_word("the")}, Write{2, fork_across_brown_into_dog},
          Deliver{1, 2}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " alt{*seq[ "over" para alt{"the" *"the"} " d" "og" ] seq[ "over" para "the dog" ]} ] seq[ "brown fox" para "jumps over" para "the d" ]} ])",
         fox_jumps_dog},
        {"two forks across that overlap, the second's writer forking the word the first's head takes, the writers the other way round",
         {Write{2, fork_across_over_to_the_end}, Write{2, fork_word("the")}, Write{1, fork_across_brown_into_dog},
          Deliver{2, 1}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " alt{*seq[ "over" para alt{"the" *"the"} " d" "og" ] seq[ "over" para "the dog" ]} ] seq[ "brown fox" para "jumps over" para "the d" ]} ])",
         fox_jumps_dog},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Peer> peers;
        peers.push_back(peer_of(c.base(), 1));
        const auto snapshot = vorn::export_(peers.front().doc(), vorn::ExportMode::snapshot());
        ASSERT_TRUE(snapshot);
        for (vorn::PeerID n = 2; n <= 3; ++n) {
            peers.push_back(Peer::create(n));
            ASSERT_TRUE(peers.back().import(*snapshot));
        }
        std::vector<UndoSetup> undos;
        for (const Peer& peer : peers)
            undos.push_back(undo_setup(peer.doc()));
        const auto deliver = [&](size_t from, size_t to) {
            const auto bytes = vorn::export_(peers[from].doc(),
                                             vorn::ExportMode::updates(peers[to].version_vector()));
            ASSERT_TRUE(bytes);
            ASSERT_TRUE(peers[to].import(*bytes));
        };
        for (const Step& step : c.steps) {
            if (const auto* write = std::get_if<Write>(&step)) {
                const auto written = write->edit(peers[write->peer]);
                ASSERT_TRUE(written) << written.error().message();
            } else if (const auto* hand = std::get_if<Deliver>(&step)) {
                deliver(hand->from, hand->to);
            } else {
                const auto* on = std::get_if<UndoOn>(&step);
                const size_t peer = on ? on->peer : 0;
                const auto reverted =
                    peers[peer].revert_step(undos[peer], std::holds_alternative<RedoFirst>(step));
                ASSERT_TRUE(reverted && *reverted);
            }
        }
        for (int round = 0; round < 8; ++round) {
            for (size_t from = 0; from < peers.size(); ++from) {
                for (size_t to = 0; to < peers.size(); ++to) {
                    if (from != to) deliver(from, to);
                }
            }
        }
        const auto first = peers.front().document();
        ASSERT_TRUE(first);
        EXPECT_EQ(shape(*first), c.after);
        for (const Peer& peer : peers)
            EXPECT_EQ(peer.document(), first);
    }
}

// Both writers make structure edits, undo them and edit text, handing each other what they have
// at the exchanges; the mover may reopen its file, or never take another writer's edits again.
// Whoever wrote a word and whenever it arrives, every word shows once, in its place, with its
// marks and comments.
TEST(MovedText, CrossingStructureEditsKeepEveryWordOnceInItsPlace) {
    struct On {
        size_t writer = 0;
        MoverStep step;
    };
    struct Exchange {};
    // The writer closes its file and opens it again, under a new peer id.
    struct Reopen {
        size_t writer = 0;
    };
    // The writer hands the other what it has; nothing comes back.
    struct Send {
        size_t writer = 0;
    };
    // Each writer hands the other what it has at once: both repair before either sees the other's
    // repair.
    struct Swap {};
    using Turn = std::variant<On, Exchange, Reopen, Send, Swap>;
    struct Case {
        std::string name;
        std::vector<Turn> turns;
        std::string after;
        Document (*base)() = fox;
        // The first writer takes nothing from the second after the turns; only the second's
        // document is checked then.
        bool first_returns = true;
        // Who wrote the base: the first writer, or a third peer whose id is above both
        // writers', as a document opened from a file stands for both.
        bool base_by_a_third_peer = false;
    };
    const Edit break_before_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit break_before_p2_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P2", 0);
        if (!at) return std::unexpected(Error::Malformed{"no P2"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit paste_before_fox = [](Peer& p) {
        const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                          MarkerNode{id(51), MarkerKind::para()},
                                          TextNode{id(52), Rope("P2 ")}};
        return drop_value(p.paste_nodes(id(1), 16, pasted, {}, {}));
    };
    const Edit fork_across_brown_to_the_last_paragraph = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(5), 3));
    };
    // The other take of the first choice point shown, a fork across in it from its "brown" to
    // the middle of its "jumps".
    const Edit show_the_copy_and_fork_across_brown_to_ju = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            const auto* alt = child.get<AltNode>();
            if (!alt || alt->children.size() < 2) continue;
            TRY(p.set_active_take(alt->id, alt->children[1].id()));
            const auto from = shown_word(p, "brown", 0);
            const auto to = shown_word(p, "jumps", 0);
            if (!from || !to) return std::unexpected(Error::Malformed{"no brown or jumps"});
            return drop_value(p.fork_across(from->node, from->offset, to->node, to->offset + 2));
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit type_z_after_jumps = [](Peer& p) { return p.insert_text(id(3), 5, " Z"); };
    const Edit fork_across_from_brown_past_z = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(3), 7));
    };
    const Edit fork_across_from_brown_to_after_er = [](Peer& p) -> Result<void> {
        const auto er = shown_word(p, "er", 0);
        if (!er) return std::unexpected(Error::Malformed{"no er"});
        return drop_value(p.fork_across(id(1), 10, er->node, er->offset + 2));
    };
    // From the end of the text before the shown choice point of "ov", which it takes whole.
    const Edit fork_across_from_before_the_shown_ov_to_after_er = [](Peer& p) -> Result<void> {
        const auto before = shown_word(p, "jumps ", 6);
        const auto er = shown_word(p, "er", 0);
        if (!before || !er) return std::unexpected(Error::Malformed{"no jumps or er"});
        return drop_value(p.fork_across(before->node, before->offset, er->node, er->offset + 2));
    };
    // "jumps over": 0 j, 5 the space, 8 e, 10 the end.
    const Edit fork_jumps = [](Peer& p) { return drop_value(p.fork_text(id(3), 0, 5)); };
    const Edit fork_across_from_quick = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 4, id(3), 5));
    };
    const Edit break_before_the = [](Peer& p) {
        return drop_value(p.break_text(id(1), 0, MarkerKind::para()));
    };
    const Edit fork_mp = [](Peer& p) { return drop_value(p.fork_text(id(3), 2, 4)); };
    const Edit fork_across_from_quick_to_jump = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 4, id(3), 4));
    };
    const Edit type_before_the_shown_jumps = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "jumps", 0);
        if (!at) return std::unexpected(Error::Malformed{"no jumps"});
        return p.insert_text(at->node, at->offset, "Z ");
    };
    const Edit fork_across_to_ov = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(3), 8));
    };
    const Edit fork_across_from_the_start = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(3), 5));
    };
    const Edit fork_across_brown_to_jum = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(3), 3));
    };
    // As a writer pastes two lines at the start: the first typed there, the second broken off.
    const Edit paste_two_lines_at_the_start = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 0, "Pasted line"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(1), 11, std::span(&second, 1)));
    };
    const Edit paste_two_lines_before_brown = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 10, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(1), 12, std::span(&second, 1)));
    };
    // As many letters as the paste after the first word then takes with those the Enter took.
    const Edit type_three_letters_after_quick = [](Peer& p) { return p.insert_text(id(1), 9, " ZZZ"); };
    const Edit paste_two_lines_before_quick = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 4, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(1), 6, std::span(&second, 1)));
    };
    const Edit fork_shown_p2 = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P2", 0);
        if (!at) return std::unexpected(Error::Malformed{"no P2"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 2));
    };
    const Edit paste_before_brown = [](Peer& p) {
        const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                          MarkerNode{id(51), MarkerKind::para()},
                                          TextNode{id(52), Rope("P2 ")}};
        return drop_value(p.paste_nodes(id(1), 10, pasted, {}, {}));
    };
    // As a writer pastes two lines before the "fox" it sees: the first typed, the second broken
    // off with the tail.
    const Edit paste_two_lines_before_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        TRY(p.insert_text(at->node, at->offset, "Q1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "Q2 "};
        return drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&line, 1)));
    };
    const Edit break_before_q1_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "Q1", 0);
        if (!at) return std::unexpected(Error::Malformed{"no Q1"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit fork_across_from_brown = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(3), 5));
    };
    const Edit break_line_before_fox = [](Peer& p) {
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(1), 16, std::span(&line, 1)));
    };
    const Edit move_the_fox_last = [](Peer& p) {
        return p.move_siblings(id(1), id(1), std::nullopt);
    };
    // As a block move of the first paragraph to the end does it after a paste into it: the
    // paste's break goes in front of the paragraph, then both last.
    const Edit fork_across_from_fox_to_ju = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 16, id(3), 2));
    };
    const auto type_before_the_shown = [](std::string word, std::string typed) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            return p.insert_text(at->node, at->offset, typed);
        };
    };
    // As a block move of the first paragraph past the second does it: with the break after it.
    const Edit move_the_fox_past_jumps = [](Peer& p) { return p.move_siblings(id(1), id(2), id(5)); };
    const Edit move_the_fox_last_as_a_block = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 2) return std::unexpected(Error::Malformed{"no break"});
        const Ulid marker = (*doc->root.children())[1].id();
        TRY(p.move_siblings(marker, marker, id(1)));
        return p.move_siblings(marker, id(1), std::nullopt);
    };
    const Edit fork_over = [](Peer& p) { return drop_value(p.fork_text(id(3), 6, 10)); };
    const Edit move_the_dog_up_and_paste_at_its_start = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(4), id(5), id(2)));
        TRY(p.insert_text(id(5), 0, "P1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(5), 2, std::span(&line, 1)));
    };
    const Edit fork_lazy = [](Peer& p) { return drop_value(p.fork_text(id(5), 4, 8)); };
    // "X " typed before "brown", which is forked to the end of the text, then "Y " before "X ".
    const Edit type_x_fork_brown_and_type_y = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 10, "X "));
        TRY(p.fork_text(id(1), 12, 17));
        return p.insert_text(id(1), 10, "Y ");
    };
    const Edit fork_jumps_ov_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_text(id(3), 0, 8));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_pasted = [](Peer& p) { return drop_value(p.fork_text(id(50), 0, 6)); };
    const Edit break_in_jumps = [](Peer& p) {
        return drop_value(p.break_text(id(3), 2, MarkerKind::para()));
    };
    const Edit move_jumps_before_the_fox = [](Peer& p) {
        return p.move_siblings(id(3), id(3), id(1));
    };
    const Edit fork_across_to_the_end = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 10, id(3), 10));
    };
    const Edit break_before_quick_and_fork_its_paragraph_showing_the_copy = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(1), 4, MarkerKind::para()));
        const auto at = shown_word(p, "quick", 0);
        if (!at) return std::unexpected(Error::Malformed{"no quick"});
        const uint64_t len = TRY(p.text_lookup(at->node)).len();
        const ForkResult forked = TRY(p.fork_text(at->node, at->offset, len));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit paste_two_lines_at_the_start_and_fork_across_from_brown_showing_the_copy =
        [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 0, "Pasted line"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        TRY(p.break_into_lines(id(1), 11, std::span(&second, 1)));
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        const ForkResult forked = TRY(p.fork_across(at->node, at->offset, id(3), 10));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_across_from_quick_to_the_end = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 4, id(3), 10));
    };
    const Edit comment_brown_fox = [](Peer& p) {
        return p.add_comment(note_id, {{id(1), 10, 19}}, note);
    };
    const Edit strong_brown_fox = [](Peer& p) {
        return p.set_mark({{id(1), 10, 19}}, Mark::Strong, true);
    };
    const Edit comment_brown_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        return p.add_comment(note_id, {{at->node, at->offset, at->offset + 9}}, note);
    };
    const Edit fork_all_from_the_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "The", 0);
        if (!at) return std::unexpected(Error::Malformed{"no The"});
        const uint64_t len = TRY(p.text_lookup(at->node)).len();
        return drop_value(p.fork_text(at->node, at->offset, len));
    };
    const Edit fork_jumps_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "jumps", 0);
        if (!at) return std::unexpected(Error::Malformed{"no jumps"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 5));
    };
    // "Pasted line" from "line" to "Second" up to "Sec".
    const Edit fork_across_pasted_lines = [](Peer& p) {
        return drop_value(p.fork_across(id(50), 7, id(52), 3));
    };
    // From "quick" to "Pasted" of the pasted line.
    const Edit fork_across_into_pasted = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 4, id(50), 6));
    };
    const Edit fork_across_into_pasted_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_across(id(1), 4, id(50), 6));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_brzzzown_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brZZZown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brZZZown"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 8));
    };
    const Edit type_zzz_in_brown = [](Peer& p) { return p.insert_text(id(1), 12, "ZZZ"); };
    const Edit fork_across_from_quick_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_across(id(1), 4, id(3), 5));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    // From the "brown" shown, which an Enter before it made the start of a text, to "jumps".
    const Edit fork_across_from_the_shown_brown_showing_the_copy = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        const ForkResult forked = TRY(p.fork_across(at->node, at->offset, id(3), 5));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_across_from_quick_to_the_end_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_across(id(1), 4, id(3), 10));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_both_paragraphs_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_across(id(1), 0, id(3), 10));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_brown_fox = [](Peer& p) { return drop_value(p.fork_text(id(1), 10, 19)); };
    // Two lines pasted before "over", then a fork across from "fox" to the end of "P3 over".
    const Edit paste_before_over_and_fork_from_fox_to_its_end = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(3), 6, "P1 P2"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P3 "};
        TRY(p.break_into_lines(id(3), 11, std::span(&line, 1)));
        const auto at = shown_word(p, "over", 0);
        if (!at) return std::unexpected(Error::Malformed{"no over"});
        return drop_value(p.fork_across(id(1), 16, at->node, at->offset + 4));
    };
    const Edit fork_quick_shown_showing_the_copy = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "quick", 0);
        if (!at) return std::unexpected(Error::Malformed{"no quick"});
        const ForkResult forked = TRY(p.fork_text(at->node, at->offset, at->offset + 5));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_brown_fox_showing_the_copy = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_text(id(1), 10, 19));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    const Edit fork_fox_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        if (!at) return std::unexpected(Error::Malformed{"no fox"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 3));
    };
    // Each splits the last paragraph after its first letter: one move apiece.
    const Edit thirty_three_moves = [](Peer& p) -> Result<void> {
        for (int n = 0; n < 33; ++n) {
            const auto doc = p.document();
            if (!doc) return std::unexpected(doc.error());
            const Projection shown = Projection::build(doc->root, doc->configuration);
            TRY(drop_value(p.break_text(shown.texts.back().node, 1, MarkerKind::para())));
        }
        return {};
    };
    const auto fox_and_a_long_line = [] {
        return document(seq(100, {text(1, "The quick brown fox"), para(2),
                                  text(3, "jumps over the lazy dog by the river bank today")}));
    };
    const auto fox_jumps_lazy_dog = [] {
        return document(seq(100, {text(1, "The quick brown fox"), para(2), text(3, "jumps over"),
                                  para(4), text(5, "the lazy dog")}));
    };
    // "the lazy dog": 0 t, 4 l, 9 d.
    const Edit break_before_dog_and_move_the_lazy_up = [](Peer& p) -> Result<void> {
        const auto [marker, tail] = TRY(p.break_text(id(5), 9, MarkerKind::para()));
        return p.move_siblings(id(5), marker, id(3));
    };
    const Edit break_before_lazy = [](Peer& p) {
        return drop_value(p.break_text(id(5), 4, MarkerKind::para()));
    };
    const Edit fork_across_from_lazy_to_jumps = [](Peer& p) {
        return drop_value(p.fork_across(id(5), 4, id(3), 5));
    };
    // As a writer pastes two lines at the start of "jumps over": the tail goes with the second.
    const Edit paste_before_jumps = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(3), 0, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(3), 2, std::span(&second, 1)));
    };
    const Edit type_ab_before_jumps = [](Peer& p) { return p.insert_text(id(3), 0, "Ab "); };
    // From "quick" to "Ab jumps o": as many characters as the paste takes.
    const Edit fork_across_from_quick_to_ab_jumps_o = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 4, id(3), 10));
    };
    const Edit comment_shown_ov = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "ov", 0);
        if (!at) return std::unexpected(Error::Malformed{"no ov"});
        return p.add_comment(note_id, {{at->node, at->offset, at->offset + 2}}, note);
    };
    const Edit comment_shown_quick = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "quick", 0);
        if (!at) return std::unexpected(Error::Malformed{"no quick"});
        return p.add_comment(note_id, {{at->node, at->offset, at->offset + 5}}, note);
    };
    const Edit show_the_other_take = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            const auto* alt = child.get<AltNode>();
            if (!alt || alt->children.size() < 2) continue;
            const auto shown = doc->configuration.find(alt->id);
            for (const DocNode& take : alt->children) {
                if (shown == doc->configuration.end() || shown->second != take.id())
                    return p.set_active_take(alt->id, take.id());
            }
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit move_the_dog_after_the_fox = [](Peer& p) {
        return p.move_siblings(id(5), id(5), id(2));
    };
    const Edit break_before_over_and_move_it_up = [](Peer& p) -> Result<void> {
        const auto [marker, tail] = TRY(p.break_text(id(3), 6, MarkerKind::para()));
        return p.move_siblings(marker, tail, id(2));
    };
    // The join makes one word of "fox" and "jumps", which the fork takes.
    const Edit join_and_fork_foxjumps = [](Peer& p) -> Result<void> {
        TRY(p.delete_node(id(2)));
        return drop_value(p.fork_across(id(1), 16, id(3), 5));
    };
    const Edit break_before_the_and_fork_quick = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(1), 0, MarkerKind::para()));
        const auto at = shown_word(p, "quick", 0);
        if (!at) return std::unexpected(Error::Malformed{"no quick"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 5));
    };
    const Edit move_jumps_right_after_the_fox = [](Peer& p) {
        return p.move_siblings(id(3), id(3), id(2));
    };
    const Edit move_jumps_with_its_break_before_the_fox = [](Peer& p) {
        return p.move_siblings(id(2), id(3), id(1));
    };
    const Edit fork_fox = [](Peer& p) { return drop_value(p.fork_text(id(1), 16, 19)); };
    const Edit move_jumps_with_its_break_last = [](Peer& p) {
        return p.move_siblings(id(2), id(3), std::nullopt);
    };
    // After paste_into_jumps: "P2 over" with the break before it, then the dog's paragraph
    // joined to "jumps P1".
    const Edit move_the_pastes_last_line_last_and_join_the_dog = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(51), id(52), std::nullopt));
        return p.delete_node(id(4));
    };
    // Shows the other take of the first choice point and types at the end of its "over".
    const Edit show_the_copy_and_type_after_over = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            const auto* alt = child.get<AltNode>();
            if (!alt || alt->children.size() < 2) continue;
            TRY(p.set_active_take(alt->id, alt->children[1].id()));
            const auto at = shown_word(p, "over", 4);
            if (!at) return std::unexpected(Error::Malformed{"no over"});
            return p.insert_text(at->node, at->offset, "ZZZ");
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit fork_all_of_jumps_over = [](Peer& p) { return drop_value(p.fork_text(id(3), 0, 10)); };
    const Edit fork_ov = [](Peer& p) { return drop_value(p.fork_text(id(3), 6, 8)); };
    const Edit paste_two_lines_before_brown_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        TRY(p.insert_text(at->node, at->offset, "Q1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "Q2 "};
        return drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&line, 1)));
    };
    const Edit break_before_brown_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit paste_two_lines_before_the_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "The", 0);
        if (!at) return std::unexpected(Error::Malformed{"no The"});
        TRY(p.insert_text(at->node, at->offset, "Q1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "Q2 "};
        return drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&line, 1)));
    };
    const Edit fork_across_everything_shown = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        const TextEntry last = Projection::build(doc->root, doc->configuration).texts.back();
        return drop_value(p.fork_across(id(1), 0, last.node, last.local.end));
    };
    const Edit break_jumps_over_and_fork_both_lines = [](Peer& p) -> Result<void> {
        const auto [marker, tail] = TRY(p.break_text(id(3), 6, MarkerKind::para()));
        return drop_value(p.fork_across(id(3), 0, tail, 4));
    };
    const Edit type_in_the_dog_and_move_jumps_with_its_break_last = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(5), 7, " and the cat and the bird"));
        return p.move_siblings(id(2), id(3), std::nullopt);
    };
    // The words typed first make the join late enough to win over a concurrent move.
    // As a block move of the first paragraph to the end: the break after it goes in front of it.
    const Edit move_the_fox_with_its_break_last = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(2), id(1)));
        return p.move_siblings(id(2), id(1), std::nullopt);
    };
    const Edit type_in_the_fox_and_the_dog_and_join_jumps = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 19, "es"));
        TRY(p.insert_text(id(5), 7, " and the cat and the bird"));
        return p.delete_node(id(2));
    };
    const Edit type_after_the_fox_and_join_the_dog = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 19, " and the cat and the bird"));
        return p.delete_node(id(4));
    };
    // As a writer moves the first paragraph down before the dog: the break after it goes in
    // front of it first.
    const Edit move_the_fox_before_the_dog = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(2), id(1)));
        return p.move_siblings(id(2), id(1), id(4));
    };
    // As a writer moves "jumps over" to the top, in one step: its break goes behind it.
    const MoverStep move_jumps_to_the_top_in_one_step = [](Peer& p, UndoSetup& undo) -> Result<void> {
        if (!undo.manager->group_start()) return std::unexpected(Error::Malformed{"group"});
        const Result<void> moved = [&]() -> Result<void> {
            TRY(p.move_siblings(id(2), id(3), id(1)));
            return p.move_siblings(id(2), id(2), id(1));
        }();
        undo.manager->group_end();
        return moved;
    };
    const Edit break_before_dog = [](Peer& p) {
        return drop_value(p.break_text(id(5), 4, MarkerKind::para()));
    };
    // As a block move carries the line of "dog" up before "jumps over": the line with the break
    // before it, then the break on behind the line.
    const Edit move_the_dogs_line_up = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "dog", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no dog"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        const Ulid marker = std::prev(line)->id();
        TRY(p.move_siblings(marker, at->node, id(3)));
        return p.move_siblings(marker, marker, id(3));
    };
    // As a block move carries the line of "dog" up to right after the first paragraph's text:
    // the line with the break before it.
    const Edit move_the_dogs_line_up_after_the_fox = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "dog", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no dog"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return p.move_siblings(std::prev(line)->id(), at->node, id(2));
    };
    // As a block move of the first paragraph, which an Enter before brown cut, down before the
    // dog: the Enter's break goes in front of it first.
    const Edit move_the_quick_down_before_the_dog = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no brown"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        const Ulid marker = std::prev(line)->id();
        TRY(p.move_siblings(marker, marker, id(1)));
        return p.move_siblings(marker, id(1), id(4));
    };
    // Typed and undone first, the undo of the Enter after it comes later by the clock the tree
    // orders by than the other writer's move.
    const Edit type_a_word_at_the_dogs_start = [](Peer& p) { return p.insert_text(id(5), 0, "Big "); };
    // As a block move carries the line of a word up before the break that follows the fox.
    const auto move_the_line_up_past_jumps = [](std::string word) -> Edit {
        return [word](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            const auto doc = p.document();
            if (!at || !doc) return std::unexpected(Error::Malformed{"no " + word});
            const auto& top = *doc->root.children();
            const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
            if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
            return p.move_siblings(std::prev(line)->id(), at->node, id(2));
        };
    };
    const Edit move_the_line_of_over_up_past_jumps = move_the_line_up_past_jumps("over");
    // As a block move carries the first choice point up before the break that follows the fox.
    const Edit move_the_choice_point_up_past_jumps = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        const auto& top = *doc->root.children();
        const auto alt = std::ranges::find_if(top, [](const DocNode& n) { return n.get<AltNode>() != nullptr; });
        if (alt == top.begin() || alt == top.end()) return std::unexpected(Error::Malformed{"no choice point"});
        return p.move_siblings(std::prev(alt)->id(), alt->id(), id(2));
    };
    // Typed first, the move comes after the other writer's undo by the clock the tree orders by,
    // and stands against the undo's delete of the line.
    const Edit type_and_move_the_line_of_over_up_past_jumps = [=](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 19, " and the cat"));
        return move_the_line_of_over_up_past_jumps(p);
    };
    // As a block move carries the line of over up before the break that starts the line of jumps.
    const Edit move_the_line_of_over_up_before_jumps = [](Peer& p) -> Result<void> {
        const auto over = shown_word(p, "over", 0);
        const auto jumps = shown_word(p, "jumps", 0);
        const auto doc = p.document();
        if (!over || !jumps || !doc) return std::unexpected(Error::Malformed{"no over or jumps"});
        const auto& top = *doc->root.children();
        const auto line_of = [&](const Ulid& node) {
            return std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == node; });
        };
        const auto over_line = line_of(over->node);
        const auto jumps_line = line_of(jumps->node);
        if (over_line == top.begin() || over_line == top.end() || jumps_line == top.begin() ||
            jumps_line == top.end())
            return std::unexpected(Error::Malformed{"no break"});
        return p.move_siblings(std::prev(over_line)->id(), over->node, std::prev(jumps_line)->id());
    };
    const Edit type_inside_over = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "over", 0);
        if (!at) return std::unexpected(Error::Malformed{"no over"});
        return p.insert_text(at->node, at->offset + 2, "ZZ");
    };
    // As a writer pastes two lines before fox, moves the first of them last with the paste's
    // break, which goes in front of it, and joins it to the dog.
    const Edit paste_before_fox_move_the_first_line_last_and_join = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 16, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        TRY(drop_value(p.break_into_lines(id(1), 18, std::span(&second, 1))));
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [](const DocNode& n) { return n.id() == id(1); });
        if (line == top.end() || std::next(line) == top.end()) return std::unexpected(Error::Malformed{"no break"});
        const Ulid brk = std::next(line)->id();
        TRY(p.move_siblings(id(1), id(1), std::nullopt));
        TRY(p.move_siblings(brk, brk, id(1)));
        return p.delete_node(brk);
    };
    // As block moves do it: jumps with the break before it up before the break of an Enter's
    // line of brown, then that line with its break back up before the break of jumps.
    const auto the_line_of_brown = [](Peer& p) -> Result<std::pair<Ulid, Ulid>> {
        const auto at = shown_word(p, "brown", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no brown"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return std::pair(std::prev(line)->id(), at->node);
    };
    const Edit move_jumps_up_past_the_line_of_brown = [=](Peer& p) -> Result<void> {
        const auto [brk, line] = TRY(the_line_of_brown(p));
        return p.move_siblings(id(2), id(3), brk);
    };
    const Edit move_the_line_of_brown_back_up_past_jumps = [=](Peer& p) -> Result<void> {
        const auto [brk, line] = TRY(the_line_of_brown(p));
        return p.move_siblings(brk, line, id(2));
    };
    // Typed first, the move comes after the other writer's undo by the clock the tree orders by,
    // and stands against the undo's delete of the line.
    const Edit type_and_move_the_dogs_line_up = [=](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 19, " and the cat"));
        return move_the_dogs_line_up(p);
    };
    const Edit move_the_dogs_line_up_and_join_it = [=](Peer& p) -> Result<void> {
        TRY(move_the_dogs_line_up(p));
        const auto at = shown_word(p, "jumps", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no jumps"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return p.delete_node(std::prev(line)->id());
    };
    const Edit join_and_fork_across_from_jumps_to_the = [](Peer& p) -> Result<void> {
        TRY(p.delete_node(id(4)));
        return drop_value(p.fork_across(id(3), 0, id(5), 3));
    };
    const Edit fork_across_from_jumps_to_the = [](Peer& p) {
        return drop_value(p.fork_across(id(3), 0, id(5), 3));
    };
    const Edit fork_across_from_jumps_to_the_and_join = [](Peer& p) -> Result<void> {
        TRY(p.fork_across(id(3), 0, id(5), 3));
        return p.delete_node(id(4));
    };
    const Edit fork_across_from_over_to_the_end = [](Peer& p) {
        return drop_value(p.fork_across(id(3), 6, id(5), 7));
    };
    const Edit move_jumps_to_the_top = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(3), id(1)));
        return p.move_siblings(id(2), id(2), id(1));
    };
    // As a writer pastes two lines before the "brown" it sees: the first typed, the second
    // broken off with the tail.
    const Edit paste_two_lines_before_the_shown_brown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        TRY(p.insert_text(at->node, at->offset, "P1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&line, 1)));
    };
    const Edit move_the_line_of_p1_last = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P1", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no P1"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return p.move_siblings(std::prev(line)->id(), at->node, std::nullopt);
    };
    const Edit join_the_line_of_over = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "over", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no over"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return p.delete_node(std::prev(line)->id());
    };
    // The paragraph and the break before it go last, words are typed after the dog, and the
    // break, now between the dog and the paragraph, is joined away: the join comes late enough
    // to win over a concurrent move of the break.
    const Edit move_jumps_last_type_and_join = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(3), std::nullopt));
        TRY(p.insert_text(id(5), 7, " and the cat and the bird and the fish"));
        return p.delete_node(id(2));
    };
    // "P1" typed before "dog", and a line "P2 " broken off with "dog": the paste's tail.
    const Edit paste_two_lines_before_dog = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(5), 4, "P1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(5), 6, std::span(&line, 1)));
    };
    const Edit move_the_dog_up_and_back_last = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(4), id(5), id(2)));
        return p.move_siblings(id(4), id(5), std::nullopt);
    };
    // Jumps with its break, right after the dog's text, before what follows it.
    const Edit move_jumps_after_the_dog = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        const auto& top = *doc->root.children();
        for (size_t i = 0; i + 1 < top.size(); ++i) {
            if (top[i].id() == id(5)) return p.move_siblings(id(2), id(3), top[i + 1].id());
        }
        return std::unexpected(Error::Malformed{"nothing after the dog"});
    };
    const Edit join_jumps_to_the_dog = [](Peer& p) { return p.delete_node(id(2)); };
    const Edit fork_the_dogs_the = [](Peer& p) { return drop_value(p.fork_text(id(5), 0, 3)); };
    const Edit type_before_jumps = [](Peer& p) { return p.insert_text(id(3), 0, "Z "); };
    // From the choice point of a word forked in the first paragraph to "jumps", taking it whole.
    const Edit fork_across_from_the_word_fork = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            if (child.get<AltNode>()) return drop_value(p.fork_across(child.id(), 0, id(3), 5));
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit fork_across_to_the = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(5), 3));
    };
    const Edit fork_across_from_mps_to_the_end = [](Peer& p) {
        return drop_value(p.fork_across(id(3), 2, id(5), 16));
    };
    // From the choice point the fork across to "the" left, taking it whole, to the end of " lazy
    // old dog".
    const Edit fork_across_from_the_choice_point_to_the_end = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            if (child.get<AltNode>()) return drop_value(p.fork_across(child.id(), 0, id(5), 13));
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit fork_across_from_over_to_the = [](Peer& p) {
        return drop_value(p.fork_across(id(3), 6, id(5), 3));
    };
    // As a block move of the dog's paragraph before jumps does it: the text, then its break.
    const Edit move_the_dog_before_jumps = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(5), id(5), id(3)));
        return p.move_siblings(id(4), id(4), id(3));
    };
    // The paragraph of jumps with the break in front of it and the choice point that ends it.
    const Edit move_jumps_and_its_choice_point_before_the_cat = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        for (const DocNode& child : *doc->root.children()) {
            if (child.get<AltNode>()) return p.move_siblings(id(2), child.id(), id(6));
        }
        return std::unexpected(Error::Malformed{"no choice point"});
    };
    const Edit join_the_cat = [](Peer& p) { return p.delete_node(id(6)); };
    // The cat's paragraph with the break in front of it, as a block move carries it.
    const Edit move_the_cat_before_the_dog = [](Peer& p) { return p.move_siblings(id(6), id(7), id(4)); };
    const Edit move_the_cat_before_jumps = [](Peer& p) { return p.move_siblings(id(6), id(7), id(2)); };
    // As a block move of the paragraph of jumps, the dog joined to it, to the top does it.
    const Edit move_jumps_and_the_joined_dog_to_the_top = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(5), id(1)));
        return p.move_siblings(id(2), id(2), id(1));
    };
    const std::string long_line = "jumps over the lazy dog by the river bank today";
    std::string split_line_after_enter = R"(seq[ "The quick " para "brZZZown fox")";
    for (size_t n = 0; n < 33; ++n) split_line_after_enter += R"( para ")" + long_line.substr(n, 1) + "\"";
    split_line_after_enter += R"( para ")" + long_line.substr(33) + R"(" ])";
    // "P1" para "P2 " pasted before the "dog" of "the lazy dog".
    const Edit paste_before_dog = [](Peer& p) {
        const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                          MarkerNode{id(51), MarkerKind::para()},
                                          TextNode{id(52), Rope("P2 ")}};
        return drop_value(p.paste_nodes(id(5), 9, pasted, {}, {}));
    };
    const Edit fork_across_from_the_lazy_to_p2 = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P2", 0);
        if (!at) return std::unexpected(Error::Malformed{"no P2"});
        return drop_value(p.fork_across(id(5), 0, at->node, at->offset + 2));
    };
    const Edit move_the_lazy_to_the_top = [](Peer& p) { return p.move_siblings(id(5), id(5), id(1)); };
    const Edit break_before_jumps_at_its_start = [](Peer& p) {
        return drop_value(p.break_text(id(3), 0, MarkerKind::para()));
    };
    // "jumps over" and "the dog" typed as paragraphs after the fox, each after an Enter at the end:
    // the keys these Enters give can put a tail cut from the one after a head cut from the other.
    const Edit enter_jumps_over_and_the_dog = [](Peer& p) -> Result<void> {
        const Ulid jumps = TRY(p.break_text(id(1), 19, MarkerKind::para())).second;
        TRY(p.insert_text(jumps, 0, "jumps over"));
        const Ulid dog = TRY(p.break_text(jumps, 10, MarkerKind::para())).second;
        return p.insert_text(dog, 0, "the dog");
    };
    const Edit join_the_dog_shown_and_fork_its_the = [](Peer& p) -> Result<void> {
        const auto dog = shown_word(p, "dog", 0);
        if (!dog) return std::unexpected(Error::Malformed{"no dog"});
        const auto doc = p.document();
        if (!doc) return std::unexpected(doc.error());
        const auto& top = *doc->root.children();
        for (size_t i = 1; i < top.size(); ++i) {
            if (top[i].id() != dog->node) continue;
            TRY(p.delete_node(top[i - 1].id()));
            return drop_value(p.fork_text(dog->node, 0, 3));
        }
        return std::unexpected(Error::Malformed{"no break before the dog"});
    };
    const Edit paste_two_lines_before_over_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "over", 0);
        if (!at) return std::unexpected(Error::Malformed{"no over"});
        TRY(p.insert_text(at->node, at->offset, "P1"));
        const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&line, 1)));
    };
    // From "brown" into the shown text that holds "over" (or "jumps"), to the end of its "ov"
    // (its "jumps").
    const auto fork_across_from_brown_into = [](std::string word, uint64_t end) -> Edit {
        return [word, end](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            return drop_value(p.fork_across(id(1), 10, at->node, at->offset + end));
        };
    };
    // As a block move to the top does it: the paragraph with the break before it, then the
    // break on behind the paragraph.
    const Edit move_jumps_to_the_top_as_a_block = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(3), id(1)));
        return p.move_siblings(id(2), id(2), id(1));
    };
    const Edit fork_across_fox_to_jumps_and_the_dog = [](Peer& p) -> Result<void> {
        TRY(p.fork_across(id(1), 16, id(3), 5));
        return drop_value(p.fork_text(id(5), 4, 7));
    };
    // Of the shown word, its letters from `start` to `end`, forked where they lie now.
    const auto fork_shown = [](std::string word, uint64_t start, uint64_t end) -> Edit {
        return [word, start, end](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            return drop_value(p.fork_text(at->node, at->offset + start, at->offset + end));
        };
    };
    const auto on = [](size_t writer, Edit edit) { return On{writer, mover_edit(std::move(edit))}; };
    // "the lazy dog": 9 d.
    const Edit fork_dog = [](Peer& p) { return drop_value(p.fork_text(id(5), 9, 12)); };
    // As a block move of a paragraph's second line to the top does it: the line with the break
    // before it, then the break on behind the line.
    const Edit move_the_second_line_to_the_top = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 3) return std::unexpected(Error::Malformed{"no second line"});
        const Ulid marker = (*doc->root.children())[1].id();
        const Ulid line = (*doc->root.children())[2].id();
        const Ulid first = (*doc->root.children())[0].id();
        TRY(p.move_siblings(marker, line, first));
        return p.move_siblings(marker, marker, first);
    };
    // "the lazy old dog": 0 t, 4 l, 9 o, 12 the space before dog.
    const Edit fork_across_quick_to_old = [](Peer& p) { return drop_value(p.fork_across(id(1), 4, id(5), 12)); };
    const Edit fork_the_then_across_from_the_start_to_lazy = [](Peer& p) -> Result<void> {
        TRY(p.fork_text(id(5), 0, 3));
        const auto lazy = shown_word(p, "lazy", 0);
        if (!lazy) return std::unexpected(Error::Malformed{"no lazy"});
        return drop_value(p.fork_across(id(1), 0, lazy->node, lazy->offset + 4));
    };
    const On undo_a{0, revert(false)};
    const Edit fork_all_of_the_dog = [](Peer& p) { return drop_value(p.fork_text(id(5), 0, 7)); };
    // As a block move to the top does it, whatever node stands last: with the break before it,
    // then the break on behind it.
    const Edit move_the_last_block_to_the_top = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 3) return std::unexpected(Error::Malformed{"no last block"});
        const auto& children = *doc->root.children();
        const Ulid marker = children[children.size() - 2].id();
        const Ulid last = children.back().id();
        TRY(p.move_siblings(marker, last, id(1)));
        return p.move_siblings(marker, marker, id(1));
    };
    // The last block moved up before the first break, then a fork across from brown to jum.
    const Edit move_the_last_block_up_and_fork_across_it = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 3) return std::unexpected(Error::Malformed{"no last block"});
        const auto& children = *doc->root.children();
        TRY(p.move_siblings(children[children.size() - 2].id(), children.back().id(), id(2)));
        return drop_value(p.fork_across(id(1), 10, id(3), 3));
    };
    const Edit break_before_the_dog = [](Peer& p) { return drop_value(p.break_text(id(5), 0, MarkerKind::para())); };
    // As a block move to the top does it, the paragraph that "fox" is in: with the break before
    // it, then the break on behind it.
    const Edit move_the_line_of_fox_to_the_top = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "fox", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no fox"});
        const auto& top = *doc->root.children();
        const auto fox = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        const auto marker = std::find_if(std::make_reverse_iterator(fox), top.rend(),
                                         [](const DocNode& n) { return n.get<MarkerNode>() != nullptr; });
        if (fox == top.end() || marker == top.rend()) return std::unexpected(Error::Malformed{"no break"});
        const Ulid first = top.front().id();
        TRY(p.move_siblings(marker->id(), at->node, first));
        return p.move_siblings(marker->id(), marker->id(), first);
    };
    // Typing the Enter's writer learns of only after its block move: its repairs run then.
    const Edit type_after_the_dog = [](Peer& p) { return p.insert_text(id(5), 7, " Z"); };
    // As a block move does it: jumps with the break before it, up before the break of the pasted
    // line that "P2" starts.
    const Edit move_jumps_between_the_pasted_lines = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "P2", 0);
        const auto doc = p.document();
        if (!at || !doc) return std::unexpected(Error::Malformed{"no P2"});
        const auto& top = *doc->root.children();
        const auto line = std::ranges::find_if(top, [&](const DocNode& n) { return n.id() == at->node; });
        if (line == top.begin() || line == top.end()) return std::unexpected(Error::Malformed{"no break"});
        return p.move_siblings(id(2), id(3), std::prev(line)->id());
    };
    const Edit fork_across_quick_to_the = [](Peer& p) { return drop_value(p.fork_across(id(1), 4, id(5), 3)); };
    const Edit fork_across_fox_to_the_end = [](Peer& p) { return drop_value(p.fork_across(id(1), 16, id(5), 7)); };
    const Edit fork_across_shown_quick_to_the = fork_across_from_word("quick", 5, 3);
    const Edit fork_across_shown_fox_to_the_end = fork_across_from_word("fox", 5, 7);
    const Edit fork_across_jumps_to_the_end = [](Peer& p) { return drop_value(p.fork_across(id(3), 0, id(5), 16)); };
    const Edit fork_across_over_to_lazy = [](Peer& p) { return drop_value(p.fork_across(id(3), 6, id(5), 8)); };
    const Edit fork_across_brown_to_the_shown = [](Peer& p) -> Result<void> {
        const auto from = shown_word(p, "brown", 0);
        const auto to = shown_word(p, "the", 3);
        if (!from || !to) return std::unexpected(Error::Malformed{"no brown or the"});
        return drop_value(p.fork_across(from->node, from->offset, to->node, to->offset));
    };
    const Edit break_before_quick = [](Peer& p) { return drop_value(p.break_text(id(1), 4, MarkerKind::para())); };
    const Edit type_x_at_the_end = [](Peer& p) { return p.insert_text(id(1), 19, " X"); };
    const Edit type_z_before_fox = [](Peer& p) { return p.insert_text(id(1), 16, "Z "); };
    const Edit fork_brown_then_across_from_the_start_to_jumps = [](Peer& p) -> Result<void> {
        TRY(p.fork_text(id(1), 10, 15));
        return drop_value(p.fork_across(id(1), 0, id(3), 5));
    };
    const Edit break_before_brown_and_move_it_last = [](Peer& p) -> Result<void> {
        const auto [marker, brown] = TRY(p.break_text(id(1), 10, MarkerKind::para()));
        return p.move_siblings(marker, brown, std::nullopt);
    };
    // As a writer pastes two lines before "brown", the first typed there, then joins "jumps over".
    const Edit paste_two_lines_and_join_jumps = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 10, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        TRY(p.break_into_lines(id(1), 12, std::span(&second, 1)));
        return p.delete_node(id(2));
    };
    // As a writer pastes two lines before "brown" (the first typed there) and forks across from
    // the first line: to "jumps", or to the end of the second.
    const auto paste_lines_and_fork_across = [](std::string first, std::string second, bool to_jumps) {
        return Edit{[=](Peer& p) -> Result<void> {
            TRY(p.insert_text(id(1), 10, first));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), second};
            const Ulid last = TRY(p.break_into_lines(id(1), 10 + first.size(), std::span(&line, 1)));
            if (to_jumps) return drop_value(p.fork_across(id(1), 10, id(3), 5));
            return drop_value(p.fork_across(id(1), 10, last, second.size() + 9));
        }};
    };
    // Then from "brown" to "ju" inside the take in use, which holds "The quick brown fox" whole.
    const Edit fork_across_from_the_start_to_jumps_then_brown_to_ju = [](Peer& p) -> Result<void> {
        TRY(p.fork_across(id(1), 0, id(3), 5));
        const auto jumps = shown_word(p, "jumps", 0);
        if (!jumps) return std::unexpected(Error::Malformed{"no jumps"});
        return drop_value(p.fork_across(id(1), 10, jumps->node, 2));
    };
    // Between the text and the lines paste_two_lines pasted into it.
    const Edit move_jumps_into_the_paste = [](Peer& p) { return p.move_siblings(id(2), id(3), id(50)); };
    // "jumps P1", a break, "P2 over".
    const Edit paste_into_jumps = [](Peer& p) {
        const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                          MarkerNode{id(51), MarkerKind::para()},
                                          TextNode{id(52), Rope("P2 ")}};
        return drop_value(p.paste_nodes(id(3), 6, pasted, {}, {}));
    };
    // As a writer pastes two lines at `at` of the first text: the first typed, the second
    // broken off with the tail.
    const auto paste_two_lines_at = [](uint64_t at, std::string first, std::string second) -> Edit {
        return [=](Peer& p) -> Result<void> {
            TRY(p.insert_text(id(1), at, first));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), second};
            return drop_value(p.break_into_lines(id(1), at + first.size(), std::span(&line, 1)));
        };
    };
    const auto paste_two_lines_before_shown = [](std::string word) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            TRY(p.insert_text(at->node, at->offset, "Q1 "));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), "Q2 "};
            return drop_value(p.break_into_lines(at->node, at->offset + 3, std::span(&line, 1)));
        };
    };
    // "the lazy dog" becomes "the Ab lazy dog"; the fork ends after "Ab".
    const Edit type_ab_after_the = [](Peer& p) { return p.insert_text(id(5), 3, " Ab"); };
    const Edit fork_across_from_fox_to_ab = fork_across_from_word("fox", 5, 6);
    const Edit fork_across_from_brown_to_ab = fork_across_from_word("brown", 5, 6);
    const Edit fork_across_from_fox_to_the = fork_across_from_word("fox", 5, 3);
    const Edit break_before_jumps = [](Peer& p) {
        return drop_value(p.break_text(id(3), 0, MarkerKind::para()));
    };
    const Edit type_z_before_over = [](Peer& p) { return p.insert_text(id(3), 6, "Z "); };
    // "jumps Z over": two lines pasted before "Z".
    const Edit paste_before_z = [](Peer& p) {
        const std::vector<DocNode> pasted{TextNode{id(50), Rope("P1")},
                                          MarkerNode{id(51), MarkerKind::para()},
                                          TextNode{id(52), Rope("P2 ")}};
        return drop_value(p.paste_nodes(id(3), 6, pasted, {}, {}));
    };
    // From "quick" to the "ov" of "over", wherever it shows.
    const Edit fork_across_from_quick_to_ov_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "over", 2);
        if (!at) return std::unexpected(Error::Malformed{"no over"});
        return drop_value(p.fork_across(id(1), 4, at->node, at->offset));
    };
    const Edit fork_across_from_quick_to_jumps_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "jumps", 5);
        if (!at) return std::unexpected(Error::Malformed{"no jumps"});
        return drop_value(p.fork_across(id(1), 4, at->node, at->offset));
    };
    // From the start of the first text through the node after it whole, as a fork of a range
    // that ends where a choice point ends takes in that choice point.
    const Edit fork_across_from_the_start_through_the_next_node = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 2) return std::unexpected(Error::Malformed{"no next node"});
        return drop_value(p.fork_across(id(1), 0, (*doc->root.children())[1].id(), 0));
    };
    // From "jumps P1" to "P2" of the line paste_into_jumps pasted.
    const Edit fork_across_from_jumps_to_p2 = [](Peer& p) {
        return drop_value(p.fork_across(id(3), 0, id(52), 2));
    };
    const Edit fork_across_from_fox_to_over = fork_across_from_word("fox", 3, 10);
    const Edit fork_across_from_the_start_to_the = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(5), 4));
    };
    const Edit fork_across_from_the_start_to_the_lazy = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(5), 8));
    };
    const Edit fork_across_all_of_the_lazy_dog = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(5), 12));
    };
    const std::string one_line = R"(seq[ "The quick brown fox" ])";
    const Edit fork_across_everything = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(3), 10));
    };
    // In "The quick Q1 Q2", which a paste of two lines before "brown" leaves.
    const Edit type_z_before_q2 = [](Peer& p) { return p.insert_text(id(1), 13, "Z "); };
    const Edit type_z_where_q_cut = [](Peer& p) { return p.insert_text(id(1), 15, "Z"); };
    const Edit break_at_the_start_of_jumps = [](Peer& p) {
        return drop_value(p.break_text(id(3), 0, MarkerKind::para()));
    };
    // Enter before "ps", two lines pasted into the tail before "over", and the tail's paragraph,
    // which the paste left ending in "P1", moved up right after the fox: "over" stays last.
    const Edit break_before_ps_paste_before_over_and_move_it_up = [](Peer& p) -> Result<void> {
        const auto [marker, tail] = TRY(p.break_text(id(3), 3, MarkerKind::para()));
        const auto at = shown_word(p, "over", 0);
        if (!at) return std::unexpected(Error::Malformed{"no over"});
        TRY(p.insert_text(at->node, at->offset, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        TRY(drop_value(p.break_into_lines(at->node, at->offset + 2, std::span(&second, 1))));
        return p.move_siblings(marker, tail, id(2));
    };
    // As a writer pastes two lines after "ju" of "jumps over": the tail goes with the second.
    const Edit paste_after_ju = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(3), 2, "P1"));
        const std::pair<MarkerKind, std::string_view> second{MarkerKind::para(), "P2 "};
        return drop_value(p.break_into_lines(id(3), 4, std::span(&second, 1)));
    };
    const Edit fork_brown_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 5));
    };
    const Edit break_before_quick_and_fork_brown = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(1), 4, MarkerKind::para()));
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 5));
    };
    const Edit fork_quick_brown_shown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "quick", 0);
        if (!at) return std::unexpected(Error::Malformed{"no quick"});
        return drop_value(p.fork_text(at->node, at->offset, at->offset + 11));
    };
    // The second fork takes the first one's take in use whole.
    const Edit fork_the_twice = [](Peer& p) -> Result<void> {
        const ForkResult forked = TRY(p.fork_text(id(1), 0, 3));
        return drop_value(p.fork_text(forked.active_take, 0, 3));
    };
    // The head, "jumps ", with the break before it, goes before the dog's break.
    const Edit break_before_over_and_move_the_head_down = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(3), 6, MarkerKind::para()));
        return p.move_siblings(id(2), id(3), id(4));
    };
    // Enter before over, then the head moved to the top as a block move does it: the paragraph
    // with the break before it, then the break on behind it.
    const Edit break_before_over_and_move_the_head_to_the_top = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(3), 6, MarkerKind::para()));
        TRY(p.move_siblings(id(2), id(3), id(1)));
        return p.move_siblings(id(2), id(2), id(1));
    };
    const Edit move_the_fox_last_and_fork_all_of_jumps_over_showing_the_copy = [=](Peer& p) -> Result<void> {
        TRY(move_the_fox_last_as_a_block(p));
        const ForkResult forked = TRY(p.fork_text(id(3), 0, 10));
        return p.set_active_take(forked.alt, forked.other_take);
    };
    // As a block move of the first paragraph below the second does it, then the join of the two.
    const Edit move_the_fox_below_jumps_and_join_them = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(1), id(1), id(4)));
        TRY(p.move_siblings(id(2), id(2), id(1)));
        return p.delete_node(id(2));
    };
    const Edit move_the_fox_below_jumps_and_join_all_three = [=](Peer& p) -> Result<void> {
        TRY(move_the_fox_below_jumps_and_join_them(p));
        return p.delete_node(id(4));
    };
    // As the block moves of the whole paragraphs do them: jumps with the break before it to the
    // end, then the dog to the top.
    const Edit move_jumps_last_and_the_dog_to_the_top = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(3), std::nullopt));
        TRY(p.move_siblings(id(4), id(5), id(1)));
        return p.move_siblings(id(4), id(4), id(1));
    };
    const Edit move_the_fox_below_jumps_as_a_block = [](Peer& p) -> Result<void> {
        TRY(p.move_siblings(id(2), id(2), id(1)));
        return p.move_siblings(id(2), id(1), id(4));
    };
    const Edit paste_two_lines_before_brown_and_fork_across_from_p2_to_jumps = [=](Peer& p) -> Result<void> {
        TRY(paste_two_lines_before_brown(p));
        return fork_across_from_word("P2", 3, 5)(p);
    };
    const Edit fork_across_jumps_to_the = [](Peer& p) { return drop_value(p.fork_across(id(3), 0, id(5), 3)); };
    const Edit move_the_fox_below_jumps_as_a_block_and_break_before_brown = [=](Peer& p) -> Result<void> {
        TRY(move_the_fox_below_jumps_as_a_block(p));
        return break_before_brown(p);
    };
    const Edit break_before_quick_and_fork_across_from_it_to_the = [=](Peer& p) -> Result<void> {
        TRY(break_before_quick(p));
        return fork_across_from_word("quick", 5, 3)(p);
    };
    const Edit break_before_quick_and_fork_across_from_brown_to_the_end = [=](Peer& p) -> Result<void> {
        TRY(break_before_quick(p));
        return fork_across_from_word("brown", 5, 7)(p);
    };
    // The word's choice point and the rest of its paragraph after it, forked again together.
    const Edit fork_lazy_then_across_from_it_to_the_end = [](Peer& p) -> Result<void> {
        const ForkResult lazy = TRY(p.fork_text(id(5), 4, 8));
        const auto old = shown_word(p, "old", 0);
        if (!old) return std::unexpected(Error::Malformed{"no old"});
        const uint64_t len = TRY(p.text_lookup(old->node)).len();
        return drop_value(p.fork_across(lazy.alt, 0, old->node, len));
    };
    // From the start to the end of the "brown" shown, which an Enter before it made the start of
    // a text.
    const Edit fork_across_from_the_start_to_the_shown_brown = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "brown", 0);
        if (!at) return std::unexpected(Error::Malformed{"no brown"});
        return drop_value(p.fork_across(id(1), 0, at->node, at->offset + 5));
    };
    const Edit break_before_fox_and_fork_brown = [](Peer& p) -> Result<void> {
        TRY(p.break_text(id(1), 16, MarkerKind::para()));
        return drop_value(p.fork_text(id(1), 10, 15));
    };
    // After an Enter at the start: the paragraph of jumps, with the dog joined to it and the
    // break before it, up before the Enter's break, as a block move does it.
    const Edit move_jumps_and_the_dog_before_the_first_break = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 2) return std::unexpected(Error::Malformed{"no break"});
        return p.move_siblings(id(2), id(5), (*doc->root.children())[1].id());
    };
    const Edit join_at_the_first_break = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 2) return std::unexpected(Error::Malformed{"no break"});
        return p.delete_node((*doc->root.children())[1].id());
    };
    // "the lazy old dog": 9 o, 13 d, 16 the end.
    const Edit fork_across_the_fox_to_the_end_of_the_dog = [](Peer& p) {
        return drop_value(p.fork_across(id(1), 0, id(5), 16));
    };
    const Edit break_before_the_shown_old = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "old", 0);
        if (!at) return std::unexpected(Error::Malformed{"no old"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const Edit fork_the_last_word_of_the_dog = [](Peer& p) {
        return drop_value(p.fork_text(id(5), 13, 16));
    };
    const std::vector<Case> cases{
        {"the second writer splits earlier, with the higher peer id",
         {on(0, break_before_fox), on(1, break_before_quick)},
         R"(seq[ "The " para "quick brown " para "fox" ])"},
        {"the second writer splits later, with the higher peer id",
         {on(0, break_before_quick), on(1, break_before_fox)},
         R"(seq[ "The " para "quick brown " para "fox" ])"},
        {"two writers fork neighbouring words",
         {on(0, fork_quick), on(1, fork_brown)},
         R"(seq[ "The " alt{"quick" *"quick"} " " alt{"brown" *"brown"} " fox" ])"},
        {"an Enter before the other writer's fork across paragraphs",
         {on(0, break_before_quick), on(1, fork_across_paragraphs)},
         R"(seq[ "The " para "quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs after the other writer's Enter",
         {on(0, fork_across_paragraphs), on(1, break_before_quick)},
         R"(seq[ "The " para "quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a word fork inside the other writer's fork across paragraphs",
         {on(0, fork_brown), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs around the other writer's word fork",
         {on(0, fork_across_from_quick), on(1, fork_brown)},
         R"(seq[ "The " alt{*seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs inside the other writer's, which takes the first whole",
         {on(0, fork_across_brown_to_jum), on(1, fork_across_from_the_start)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs, which takes the first whole, around the other writer's",
         {on(0, fork_across_from_the_start), on(1, fork_across_brown_to_jum)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The marker between the paragraphs, which both forks took whole, is the inner one's.
        {"a fork across paragraphs inside the other writer's",
         {on(0, fork_across_brown_to_jum), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs around the other writer's",
         {on(0, fork_across_from_quick), on(1, fork_across_brown_to_jum)},
         R"(seq[ "The " alt{*seq[ "quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"an Enter inside the other writer's fork across paragraphs",
         {on(0, break_before_brown), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick " para "brown fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // Both took just "jumps", the fork across as its last text's head: the word fork's copies
        // stay whatever the peer ids, and its choice point goes into the take.
        {"a word fork of the whole head the other writer's fork across cuts off the last paragraph",
         {on(0, fork_jumps), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" alt{"jumps" *"jumps"} ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a word fork of the whole head the other writer's fork across cuts off the last paragraph, the writers the other way round",
         {on(1, fork_jumps), on(0, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" alt{"jumps" *"jumps"} ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a word fork of the whole head the other writer's fork across cuts off the last paragraph, typed into before the word",
         {on(0, fork_jumps), on(0, type_before_the_shown_jumps), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" alt{"jumps" *"Z jumps"} ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The word fork cut inside the head, which ends in its word: it keeps the word, after the
        // choice point the fork across made.
        {"a word fork inside the last paragraph's head the other writer's fork across cuts off in that word",
         {on(0, fork_mp), on(1, fork_across_from_quick_to_jump)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "ju" ] seq[ "quick brown fox" para "ju" ]} "" alt{"mp" *"mp"} "s over" ])",
         fox_jumps},
        {"a word fork inside the last paragraph's head the other writer's fork across cuts off in that word, the writers the other way round",
         {on(1, fork_mp), on(0, fork_across_from_quick_to_jump)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "ju" ] seq[ "quick brown fox" para "ju" ]} "" alt{"mp" *"mp"} "s over" ])",
         fox_jumps},
        {"a word fork at the start of the paragraph that ends the other writer's fork",
         {on(0, fork_jumps), on(1, fork_across_to_ov)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para alt{"jumps" *"jumps"} " ov" ] seq[ "brown fox" para "jumps ov" ]} "er" ])",
         fox_jumps},
        {"a fork in a paragraph and two lines pasted at its start",
         {on(0, fork_quick), on(1, paste_two_lines_at_the_start)},
         R"(seq[ "Pasted line" para "P2 The " alt{"quick" *"quick"} " brown fox" ])"},
        {"two lines pasted at the start of a paragraph and a fork in it",
         {on(0, paste_two_lines_at_the_start), on(1, fork_quick)},
         R"(seq[ "Pasted line" para "P2 The " alt{"quick" *"quick"} " brown fox" ])"},
        {"an Enter in a paragraph the other writer moves",
         {on(0, break_before_brown), on(1, move_the_fox_last)},
         R"(seq[ para "jumps over" "The quick " para "brown fox" ])",
         fox_jumps},
        {"a paragraph moved while the other writer presses Enter in it",
         {on(0, move_the_fox_last), on(1, break_before_brown)},
         R"(seq[ para "jumps over" "The quick " para "brown fox" ])",
         fox_jumps},
        // The paste cut before words its writer typed unaware of the Enter: its tail still
        // follows what the Enter and the fork across carried of the text before the cut, and
        // "ov" that its tail keeps leaves both takes of the fork.
        {"words typed and two lines pasted before them, while the other writer presses Enter at the start and forks across into them",
         {on(1, type_z_before_over), on(0, break_before_jumps), on(0, fork_across_from_quick_to_ov_shown),
          on(1, paste_before_z)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" para "jumps " ] seq[ "quick brown fox" para "" para "jumps " ]} "" "P1" para "P2 " "Z over" ])",
         fox_jumps},
        {"an Enter at the start and a fork across into words the other writer typed and pasted two lines before",
         {on(0, type_z_before_over), on(1, break_before_jumps), on(1, fork_across_from_quick_to_ov_shown),
          on(0, paste_before_z)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" para "jumps " ] seq[ "quick brown fox" para "" para "jumps " ]} "" "P1" para "P2 " "Z over" ])",
         fox_jumps},
        // Whichever cut keeps the word, the Enter's tail goes where the move put the paragraph.
        {"a paragraph moved and a word forked at the Enter the other writer presses in it",
         {on(0, move_the_fox_last), on(0, fork_quick), on(1, break_before_quick)},
         R"(seq[ para "jumps over" "The " para "quick brown fox" alt{"" *""} "" ])",
         fox_jumps},
        {"an Enter in a paragraph the other writer moves and forks a word at",
         {on(1, move_the_fox_last), on(1, fork_quick), on(0, break_before_quick)},
         R"(seq[ para "jumps over" "The " para "" alt{"quick" *"quick"} " brown fox" ])",
         fox_jumps},
        {"a word fork at the start of the paragraph the other writer's fork takes whole",
         {on(0, fork_jumps), on(1, fork_across_to_the_end)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para alt{"jumps" *"jumps"} " over" ] seq[ "brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a paragraph moved while the other writer forks a word, then one in the tail it cut",
         {on(0, fork_quick), on(0, fork_fox_shown), on(1, move_the_fox_last)},
         R"(seq[ para "jumps over" "The " alt{"quick" *"quick"} " brown " alt{"fox" *"fox"} ])",
         fox_jumps},
        {"a word forked at the end of a paragraph the other writer moves up",
         {on(0, fork_over), on(1, move_jumps_before_the_fox)},
         R"(seq[ "jumps " alt{"over" *"over"} "The quick brown fox" para ])",
         fox_jumps},
        {"a paragraph moved up while the other writer forks a word at its end",
         {on(0, move_jumps_before_the_fox), on(1, fork_over)},
         R"(seq[ "jumps " alt{"over" *"over"} "The quick brown fox" para ])",
         fox_jumps},
        // The fork follows the Enter's tail, which holds the text before its cut, and goes where
        // that tail goes: right after it, where the move put the paragraph.
        {"a word forked at the end of a paragraph its writer moved to the top, while the other writer presses Enter in it",
         {on(0, move_the_dog_to_the_top), on(0, fork_dog), on(1, break_before_lazy)},
         R"(seq[ "the " para "lazy " alt{"dog" *"dog"} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_lazy_dog},
        {"an Enter in a paragraph the other writer moved to the top and forked a word at the end of",
         {on(1, move_the_dog_to_the_top), on(1, fork_dog), on(0, break_before_lazy)},
         R"(seq[ "the " para "lazy " alt{"dog" *"dog"} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_lazy_dog},
        // The move put the paste's second line before the paragraph, unaware of the fork at its
        // start: the choice point stays before the rest of its own paragraph.
        {"a word forked at the start of a paragraph while the other writer pastes two lines into it and moves the second to the top",
         {on(0, fork_the), on(1, paste_two_lines_before_brown), on(1, move_the_second_line_to_the_top)},
         R"(seq[ "P2 brown fox" para alt{"The" *"The"} " quick P1" ])"},
        {"two lines pasted into a paragraph and the second moved to the top, while the other writer forks the word at its start",
         {on(1, fork_the), on(0, paste_two_lines_before_brown), on(0, move_the_second_line_to_the_top)},
         R"(seq[ "P2 brown fox" para alt{"The" *"The"} " quick P1" ])"},
        // Where the fork's copies win over those of the paste's second line, which the move put at
        // the top unaware of the fork, the fork goes there in their place, after what was typed
        // before them.
        {"a word forked at the cut of the other writer's paste, whose second line that writer moves to the top",
         {on(0, fork_brown), on(1, paste_two_lines_before_brown), on(1, move_the_second_line_to_the_top)},
         R"(seq[ "P2 brown fox" para "The quick P1" alt{"" *""} "" ])"},
        {"two lines pasted and the second moved to the top, while the other writer forks the word at the paste's cut",
         {on(1, fork_brown), on(0, paste_two_lines_before_brown), on(0, move_the_second_line_to_the_top)},
         R"(seq[ "P2 " alt{"brown" *"brown"} " fox" para "The quick P1" ])"},
        // Both writers fork the first word, one after moving the next paragraph up before it: the
        // fork whose copies win goes before the rest of the paragraph, past the other's empty one.
        {"the first word forked by both writers, one of whom moved the next paragraph to the top first",
         {on(0, move_jumps_to_the_top_as_a_block), on(0, fork_the), on(1, fork_the)},
         R"(seq[ "jumps over" para alt{"" *""} alt{"The" *"The"} " quick brown fox" ])", fox_jumps},
        {"the first word forked by both writers, the other of whom moved the next paragraph to the top first",
         {on(1, move_jumps_to_the_top_as_a_block), on(1, fork_the), on(0, fork_the)},
         R"(seq[ alt{"" *""} "jumps over" para alt{"The" *"The"} " quick brown fox" ])", fox_jumps},
        // The break the block moves left leading the seq goes between the paragraph that ran into
        // the other and the choice point of the fork of that one's first word.
        {"the first word forked of a paragraph its writer moved last, while the other writer moves the first paragraph last",
         {on(0, move_jumps_with_its_break_last), on(0, fork_jumps), on(1, move_the_fox_last_as_a_block)},
         R"(seq[ "the dog" para alt{"jumps" *"jumps"} " over" para "The quick brown fox" ])", fox_jumps_dog},
        {"the first paragraph moved last, while the other writer moves the second last and forks its first word",
         {on(1, move_jumps_with_its_break_last), on(1, fork_jumps), on(0, move_the_fox_last_as_a_block)},
         R"(seq[ "the dog" para "The quick brown fox" para alt{"jumps" *"jumps"} " over" ])", fox_jumps_dog},
        // The line of an Enter in a paste's second line stays where it was cut when the paste is
        // undone and its paragraph moved last, unaware of the Enter: the Enter's break, left
        // leading the seq, goes between that line and the choice point of the fork of the next
        // paragraph's first word, as it goes before the paragraph's text when nothing forked it.
        {"Enter in a pasted line and the next paragraph's first word forked, while the other writer undoes the paste and moves its paragraph last",
         {On{1, one_step(paste_two_lines_before_brown)}, Exchange{}, on(0, fork_jumps), on(0, break_before_fox_shown),
          On{1, revert(false)}, on(1, move_the_fox_last_as_a_block)},
         R"(seq[ "fox" para alt{"jumps" *"jumps"} " over" para "The quick brown " ])", fox_jumps},
        {"a paste undone and its paragraph moved last, while the other writer forks the next paragraph's first word and presses Enter in the pasted line",
         {On{0, one_step(paste_two_lines_before_brown)}, Exchange{}, on(1, fork_jumps), on(1, break_before_fox_shown),
          undo_a, on(0, move_the_fox_last_as_a_block)},
         R"(seq[ "fox" para alt{"jumps" *"jumps"} " over" para "The quick brown " ])", fox_jumps},
        // The first word's fork goes before what lay after that word in the fork across's take,
        // though the writer moved its paragraph up before the fork across reached it.
        {"a fork across from the start to lazy while the other writer moves the last paragraph up and forks its first word",
         {on(0, fork_across_from_the_start_to_the_lazy), on(1, move_the_dog_with_its_break_up), on(1, fork_the_dogs_the)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" ] seq[ "The quick brown fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        {"the last paragraph moved up and its first word forked while the other writer forks across from the start to lazy",
         {on(1, fork_across_from_the_start_to_the_lazy), on(0, move_the_dog_with_its_break_up), on(0, fork_the_dogs_the)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" ] seq[ "The quick brown fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        // The paste's tail holds the text before the fork's cut: the fork goes after it, not
        // where the paragraph lay before it moved up.
        {"a word forked in a paragraph the other writer moves up and pastes at the start of",
         {on(0, fork_lazy), on(1, move_the_dog_up_and_paste_at_its_start)},
         R"(seq[ "The quick brown fox" para "P1" para "P2 the " alt{"lazy" *"lazy"} " dog" para "jumps over" ])",
         fox_jumps_lazy_dog},
        {"a paragraph moved up and pasted at the start of while the other writer forks a word in it",
         {on(1, fork_lazy), on(0, move_the_dog_up_and_paste_at_its_start)},
         R"(seq[ "The quick brown fox" para "P1" para "P2 the " alt{"lazy" *"lazy"} " dog" para "jumps over" ])",
         fox_jumps_lazy_dog},
        {"a word forked at the end of a paragraph moved up, then an Enter before it",
         {on(0, fork_over), on(0, break_in_jumps), on(1, move_jumps_before_the_fox)},
         R"(seq[ "ju" para "mps " alt{"over" *"over"} "The quick brown fox" para ])",
         fox_jumps},
        {"a word forked at the start of a paragraph the other writer moves down",
         {on(0, fork_the), on(1, move_the_fox_last)},
         R"(seq[ para "jumps over" alt{"The" *"The"} " quick brown fox" ])",
         fox_jumps},
        {"a paragraph moved down while the other writer forks a word at its start",
         {on(0, move_the_fox_last), on(1, fork_the)},
         R"(seq[ para "jumps over" alt{"The" *"The"} " quick brown fox" ])",
         fox_jumps},
        // The choice point made around a whole text goes where the move put the text, whichever
        // of the two moves of the text sorts last.
        {"a paragraph moved last while the other writer forks all of its text",
         {on(0, move_jumps_with_its_break_last), on(1, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para "the dog" para alt{*"jumps over" "jumps over"} ])",
         fox_jumps_dog},
        {"all of a paragraph's text forked while the other writer moves it last",
         {on(1, move_jumps_with_its_break_last), on(0, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para "the dog" para alt{*"jumps over" "jumps over"} ])",
         fox_jumps_dog},
        {"a paragraph typed elsewhere and moved last while the other writer forks all of its text",
         {on(0, type_in_the_dog_and_move_jumps_with_its_break_last), on(1, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para "the dog and the cat and the bird" para alt{*"jumps over" "jumps over"} ])",
         fox_jumps_dog},
        {"all of a paragraph's text forked while the other writer types elsewhere and moves it last",
         {on(1, type_in_the_dog_and_move_jumps_with_its_break_last), on(0, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para "the dog and the cat and the bird" para alt{*"jumps over" "jumps over"} ])",
         fox_jumps_dog},
        // The undo of the fork takes the text out of the choice point back to where it lay
        // then: the move it did not see stands.
        {"a paragraph moved last while the other writer forks all of its text and undoes that",
         {on(0, move_jumps_with_its_break_last), on(1, fork_all_of_jumps_over), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        {"all of a paragraph's text forked and the fork undone while the other writer moves it last",
         {on(1, move_jumps_with_its_break_last), on(0, fork_all_of_jumps_over), undo_a},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        // So does one of a fork across that took nothing else the mover had seen.
        {"a paragraph moved last while the other writer breaks it and forks across both lines",
         {on(0, move_jumps_with_its_break_last), on(1, break_jumps_over_and_fork_both_lines)},
         R"(seq[ "The quick brown fox" para "the dog" para alt{*seq[ "jumps " para "over" ] seq[ "jumps " para "over" ]} ])",
         fox_jumps_dog},
        {"a paragraph broken and forked across both lines while the other writer moves it last",
         {on(1, move_jumps_with_its_break_last), on(0, break_jumps_over_and_fork_both_lines)},
         R"(seq[ "The quick brown fox" para "the dog" para alt{*seq[ "jumps " para "over" ] seq[ "jumps " para "over" ]} ])",
         fox_jumps_dog},
        {"a paragraph typed elsewhere and moved last while the other writer breaks it and forks across both lines",
         {on(0, type_in_the_dog_and_move_jumps_with_its_break_last), on(1, break_jumps_over_and_fork_both_lines)},
         R"(seq[ "The quick brown fox" para "the dog and the cat and the bird" para alt{*seq[ "jumps " para "over" ] seq[ "jumps " para "over" ]} ])",
         fox_jumps_dog},
        {"a paragraph broken and forked across both lines while the other writer types elsewhere and moves it last",
         {on(1, type_in_the_dog_and_move_jumps_with_its_break_last), on(0, break_jumps_over_and_fork_both_lines)},
         R"(seq[ "The quick brown fox" para "the dog and the cat and the bird" para alt{*seq[ "jumps " para "over" ] seq[ "jumps " para "over" ]} ])",
         fox_jumps_dog},
        // The moved paragraph follows the fox, which the fork took on into its take.
        {"a paragraph moved after one whose tail the other writer forks with the next",
         {on(0, fork_across_from_quick), on(1, move_the_dog_after_the_fox)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" "the dog" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" para ])",
         fox_jumps_dog},
        {"a paragraph's tail forked with the next while the other writer moves a paragraph after it",
         {on(1, fork_across_from_quick), on(0, move_the_dog_after_the_fox)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" "the dog" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" para ])",
         fox_jumps_dog},
        // The choice point holds the fox's whole text: it stays where that text lay, and the
        // tail the fork left of the moved paragraph follows the move, a paragraph of its own
        // again once the mover, who opened it with the break the fork took, takes in the fork;
        // a mover who made the document, to whom the fork is the first change of another
        // writer's it takes in, leaves it running on.
        {"a fork across from a paragraph's start into the next, which the other writer moves last",
         {on(0, fork_across_from_the_start), on(1, move_jumps_with_its_break_last)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} para "the dog" para " over" ])",
         fox_jumps_dog},
        {"a paragraph moved last while the other writer forks across into it from the start of the one before",
         {on(1, fork_across_from_the_start), on(0, move_jumps_with_its_break_last)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} para "the dog" " over" ])",
         fox_jumps_dog},
        // The words typed into the other take go back beside what they followed there.
        {"a fork across to the end of a paragraph undone unaware of the other writer's typing in its other take",
         {on(0, fork_across_to_the_end), Exchange{}, on(1, show_the_copy_and_type_after_over), undo_a},
         R"(seq[ "The quick brown fox" para "jumps overZZZ" ])",
         fox_jumps},
        {"typing in the other take of a fork across to the end of a paragraph, which its writer undoes unaware",
         {on(1, fork_across_to_the_end), Exchange{}, on(0, show_the_copy_and_type_after_over), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps overZZZ" ])",
         fox_jumps},
        // The move's later clock would win it the marker the fork took whole: the take keeps it.
        {"a fork across from a paragraph's start into the next, which the other writer types elsewhere and moves last",
         {on(0, fork_across_from_the_start), on(1, type_in_the_dog_and_move_jumps_with_its_break_last)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} para "the dog and the cat and the bird" " over" ])",
         fox_jumps_dog},
        {"a paragraph typed elsewhere and moved last while the other writer forks across into it from the start of the one before",
         {on(1, fork_across_from_the_start), on(0, type_in_the_dog_and_move_jumps_with_its_break_last)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} para "the dog and the cat and the bird" " over" ])",
         fox_jumps_dog},
        // The paragraph moved in after the fox's text lies between the two words the fork
        // took: in its take, where the fork found the break between them.
        {"a paragraph cut off and moved between two the other writer joins and forks across",
         {on(0, break_before_over_and_move_it_up), on(1, join_and_fork_foxjumps)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "over" "jumps" ] seq[ "fox" "jumps" ]} " " ])",
         fox_jumps},
        {"two paragraphs joined and forked across while the other writer moves one in between",
         {on(1, break_before_over_and_move_it_up), on(0, join_and_fork_foxjumps)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "over" "jumps" ] seq[ "fox" "jumps" ]} " " ])",
         fox_jumps},
        // The repair put the moved paragraph into the fork's take after the fox: undoing the
        // fork gives its words back after the fox too.
        {"a fork across two joined paragraphs undone after the other writer moved one in between",
         {on(0, join_and_fork_foxjumps), on(1, move_the_dog_with_its_break_up), Exchange{}, undo_a},
         R"(seq[ "The quick brown foxthe dog" "jumps over" ])",
         fox_jumps_dog},
        {"a paragraph moved in between two the other writer joined and forked across, then undid the fork",
         {on(1, join_and_fork_foxjumps), on(0, move_the_dog_with_its_break_up), Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown foxthe dog" "jumps over" ])",
         fox_jumps_dog},
        // The Enter carried the space before "brown" on, and the word fork on again.
        {"an Enter and a word fork in the tail it cut while the other writer forks across from the next word",
         {on(0, break_before_the_and_fork_quick), on(1, fork_across_from_brown)},
         R"(seq[ "" para "The " alt{"quick" *"quick"} " " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs from a word after the other writer's Enter and word fork",
         {on(1, break_before_the_and_fork_quick), on(0, fork_across_from_brown)},
         R"(seq[ "" para "The " alt{"quick" *"quick"} " " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The moved paragraph lies beside the fox's whole text, the forked word inside it.
        {"a word forked at the start of a paragraph the other writer moves a paragraph before",
         {on(0, fork_the), on(1, move_jumps_with_its_break_before_the_fox)},
         R"(seq[ para "jumps over" alt{"The" *"The"} " quick brown fox" ])",
         fox_jumps},
        {"a paragraph moved before one while the other writer forks the word it starts with",
         {on(1, fork_the), on(0, move_jumps_with_its_break_before_the_fox)},
         R"(seq[ para "jumps over" alt{"The" *"The"} " quick brown fox" ])",
         fox_jumps},
        {"a word forked at the end of a paragraph the other writer moves a paragraph after",
         {on(0, fork_fox), on(1, move_jumps_right_after_the_fox)},
         R"(seq[ "The quick brown " alt{"fox" *"fox"} "jumps over" para ])",
         fox_jumps},
        {"a paragraph moved after one while the other writer forks the word it ends with",
         {on(1, fork_fox), on(0, move_jumps_right_after_the_fox)},
         R"(seq[ "The quick brown " alt{"fox" *"fox"} "jumps over" para ])",
         fox_jumps},
        {"a paste into a paragraph whose tail the other writer forks with the next",
         {on(0, fork_across_from_quick), on(1, paste_before_fox)},
         R"(seq[ "The " alt{*seq[ "quick brown " "P1" para "P2 " "fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a paragraph's tail forked with the next while the other writer pastes into it",
         {on(0, paste_before_fox), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick brown " "P1" para "P2 " "fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a line broken off before a word the other writer forks with the next paragraph",
         {on(0, fork_across_from_quick), on(1, break_line_before_fox)},
         R"(seq[ "The " alt{*seq[ "quick brown " para "P2 fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The paste's tail and the fork's take copy the same characters; whichever copy stays,
        // the other take alone holds the text again.
        {"a paste where the other writer's fork across paragraphs begins",
         {on(0, fork_across_from_brown), on(1, paste_before_brown)},
         R"(seq[ "The quick " alt{*seq[ "P1" para "P2 " "brown fox" "" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across paragraphs beginning where the other writer pastes",
         {on(0, paste_before_brown), on(1, fork_across_from_brown)},
         R"(seq[ "The quick " "P1" para "P2 " "" alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The fork across keeps "jumps": the copy in the other take of the word fork goes too.
        {"a fork across paragraphs ending inside the other writer's fork, whose copy shows",
         {on(0, fork_jumps_ov_showing_the_copy), on(1, fork_across_from_brown)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} alt{*" ov" " ov"} "er" ])",
         fox_jumps},
        {"a fork whose copy shows, beginning inside the other writer's fork across paragraphs",
         {on(1, fork_across_from_brown), on(0, fork_jumps_ov_showing_the_copy)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} alt{*" ov" " ov"} "er" ])",
         fox_jumps},
        // The paste's tail follows what lay before its cut into the other paste's tail, past the
        // line that writer, having seen it, broke off there: the paragraph's move, which both
        // pastes saw, left no node behind between the two.
        {"a paragraph moved last, then two lines pasted before fox while the other writer pastes before brown and, seeing the first paste, presses Enter before its first line",
         {on(0, move_the_fox_last_as_a_block), Exchange{}, on(1, paste_two_lines_before_fox_shown),
          on(0, paste_two_lines_before_brown), Send{1}, on(0, break_before_q1_shown)},
         R"(seq[ "jumps over" para "The quick P1" para "P2 brown " para "Q1" para "Q2 fox" ])", fox_jumps},
        {"a paragraph moved last, then two lines pasted before brown and, seeing the other writer's paste before fox, Enter before its first line",
         {on(1, move_the_fox_last_as_a_block), Exchange{}, on(0, paste_two_lines_before_fox_shown),
          on(1, paste_two_lines_before_brown), Send{0}, on(1, break_before_q1_shown)},
         R"(seq[ "jumps over" para "The quick P1" para "P2 brown " para "Q1" para "Q2 fox" ])", fox_jumps},
        // The paste, after the fork's undo, cut off the words the redo, unaware of it, takes
        // again, as many as the paste's tail took: whatever the peer ids, the tail keeps them in
        // the paste's second line, and the redone fork's choice point is left with no words.
        {"a word forked, the fork undone and, unaware of the other writer's paste of two lines before it, redone",
         {on(0, fork_brown), undo_a, Exchange{}, on(1, paste_two_lines_before_brown), On{0, revert(true)}},
         R"(seq[ "The quick P1" alt{"" *""} "" para "P2 brown fox" ])"},
        {"two lines pasted before a word the other writer forked and undid, who redoes the fork unaware of the paste",
         {on(1, fork_brown), On{1, revert(false)}, Exchange{}, on(0, paste_two_lines_before_brown),
          On{1, revert(true)}},
         R"(seq[ "The quick P1" alt{"" *""} "" para "P2 brown fox" ])"},
        // The redo takes again what the undo gave back for the paste's tail; of that, what the
        // other writer's paste cut stays in its copies, as it did against the first paste.
        {"two lines pasted at a paragraph's start, undone and redone, while the other writer pastes in it",
         {on(0, paste_two_lines_at_the_start), undo_a, On{0, revert(true)}, on(1, paste_before_brown)},
         R"(seq[ "Pasted line" para "P2 The quick " "P1" para "P2 " "brown fox" ])"},
        // Both tails took as many characters, the Enter's writer not having seen the words: the
        // paste's tail, cut inside the Enter's, keeps them.
        {"two lines pasted after the first word while the other writer presses Enter before it, unaware of words typed in the tail",
         {on(1, type_three_letters_after_quick), on(0, break_before_the), on(1, paste_two_lines_before_quick)},
         R"(seq[ "" para "The P1" para "P2 quick ZZZ brown fox" ])"},
        {"an Enter before the first word, unaware of words typed in the tail, while the other writer pastes two lines after it",
         {on(0, type_three_letters_after_quick), on(1, break_before_the), on(0, paste_two_lines_before_quick)},
         R"(seq[ "" para "The P1" para "P2 quick ZZZ brown fox" ])"},
        {"a paste and an Enter in one paragraph",
         {on(0, paste_before_fox), on(1, break_before_brown)},
         R"(seq[ "The quick " para "brown " "P1" para "P2 " "fox" ])"},
        {"enter seen, then undone before a comment in the new paragraph arrives",
         {on(0, break_before_brown), Exchange{}, on(1, comment_brown_fox_shown), undo_a},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        {"a fork across undone before the other writer's comment on the take it showed arrives",
         {on(0, fork_across_from_quick), Exchange{}, on(1, show_the_other_take),
          on(1, comment_brown_fox_shown), undo_a},
         R"(seq[ "The quick brown fox"<comment 10..19> para "jumps over" ])", fox_jumps},
        // The Enter's copies keep the tail both took: the paste's lose, and the writer who
        // pressed Enter deleted them before the mark put on them came.
        {"a mark on the tail of a paste at a paragraph's start, after the other writer who pressed Enter in that tail took the paste",
         {on(0, break_before_brown), on(1, paste_two_lines_at_the_start), Send{1},
          on(1, strong_word("brown"))},
         R"(seq[ "Pasted line" para "P2 The quick " para "brown fox"<strong 0..5> ])"},
        {"a paste at a paragraph's start taken by the other writer, who pressed Enter in its tail, and a mark on that tail",
         {on(1, break_before_brown), on(0, paste_two_lines_at_the_start), Send{0},
          on(0, strong_word("brown"))},
         R"(seq[ "Pasted line" para "P2 The quick " para "brown fox"<strong 0..5> ])"},
        // The Enter's copies keep the word both took; the paste's copy of it, which its writer's
        // own Enter took on, goes, and the comment on it shows on the word that stays.
        {"a comment on a word a paste took, whose second line its writer broke at the start, while the other writer pressed Enter before that word",
         {on(0, break_before_fox), on(1, paste_two_lines_before_brown), on(1, break_before_p2_shown),
          on(1, comment_brown_fox_shown)},
         R"(seq[ "The quick P1" para "" para "P2 brown "<comment 3..9> para "fox"<comment 0..3> ])"},
        {"an Enter before a word the other writer's paste took, whose second line that writer broke at the start and commented on",
         {on(1, break_before_fox), on(0, paste_two_lines_before_brown), on(0, break_before_p2_shown),
          on(0, comment_brown_fox_shown)},
         R"(seq[ "The quick P1" para "" para "P2 brown "<comment 3..9> para "fox"<comment 0..3> ])"},
        // The undone paste's note names the characters given back, which the other writer's paste
        // carried on into its tail: a comment on that paste's own copies, which lose, goes there.
        {"two lines pasted before a word, undone unaware of the other writer's paste before it, which that writer comments on",
         {on(1, paste_two_lines_before_fox_shown), on(0, paste_two_lines_before_brown), On{1, revert(false)},
          On{1, revert(false)}, on(0, comment_brown_fox_shown)},
         R"(seq[ "The quick P1" para "P2 brown fox"<comment 3..12> ])"},
        {"a comment on the tail of a paste across the other writer's paste, which that writer undoes unaware",
         {on(0, paste_two_lines_before_fox_shown), on(1, paste_two_lines_before_brown), undo_a,
          undo_a, on(1, comment_brown_fox_shown)},
         R"(seq[ "The quick P1" para "P2 brown fox"<comment 3..12> ])"},
        {"a comment on the shown other take of a fork across that the other writer undoes unaware",
         {on(1, fork_across_from_quick), Exchange{}, on(0, show_the_other_take),
          on(0, comment_brown_fox_shown), On{1, revert(false)}},
         R"(seq[ "The quick brown fox"<comment 10..19> para "jumps over" ])", fox_jumps},
        // The inner fork lay in a take the undo deletes: it goes with it, its text stays.
        {"a range fork undone after the other writer forked inside it",
         {on(0, fork_brown_fox), Exchange{}, on(1, fork_fox_shown), undo_a},
         R"(seq[ "The quick brown fox" ])"},
        // The other take of the inner fork copies words the undo gives back: they show once.
        {"a fork across paragraphs undone after the other writer forked its last word, seen",
         {on(0, fork_across_from_quick), Exchange{}, on(1, fork_jumps_shown), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" ])",
         fox_jumps},
        // The choice point held only the Enter's paragraph and its copy: the undo takes both.
        {"an Enter at the start undone after the other writer forked all of the new paragraph, seen",
         {on(0, break_before_the), Exchange{}, on(1, fork_all_from_the_shown), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" ])", fox_jumps},
        {"all of the paragraph an Enter at the start made forked, seen, and the Enter undone by its writer",
         {on(1, break_before_the), Exchange{}, on(0, fork_all_from_the_shown), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" ])", fox_jumps},
        {"a fork across paragraphs undone after the other writer forked the last word of its first, seen",
         {on(0, fork_across_from_quick), Exchange{}, on(1, fork_fox_shown), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" ])",
         fox_jumps},
        // The other writer's Enter cut the tail that the undone fork gives back to its source.
        // The undo gives the fork's words back after the head they were cut from, wherever
        // the other writer's Enter moved that head.
        {"a fork across paragraphs undone after the other writer's Enter before its head",
         {on(0, fork_across_from_quick), Exchange{}, on(1, break_before_the), Exchange{}, undo_a},
         R"(seq[ "" para "The quick brown fox" para "jumps over" ])",
         fox_jumps},
        {"an Enter before the head of the other writer's fork across paragraphs, undone",
         {on(1, fork_across_from_quick), Exchange{}, on(0, break_before_the), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "" para "The quick brown fox" para "jumps over" ])",
         fox_jumps},
        // The Enter had carried "fox" off before the fork cut: "brown " goes back where it was.
        {"a fork across paragraphs from a text another writer's Enter cut before, undone",
         {on(1, break_before_fox), Exchange{}, on(0, fork_across_from_brown), undo_a},
         R"(seq[ "The quick brown " para "fox" para "jumps over" ])",
         fox_jumps},
        {"an Enter cut a text before the other writer forked across from it and undid the fork",
         {on(0, break_before_fox), Exchange{}, on(1, fork_across_from_brown), On{1, revert(false)}},
         R"(seq[ "The quick brown " para "fox" para "jumps over" ])",
         fox_jumps},
        // The words typed before the fork and after it stand before the text the fork took:
        // both follow the paste's tail, in the order they were typed in.
        {"words typed around a fork to the end of a text the other writer cuts before them",
         {on(0, paste_two_lines_at(4, "P1 ", "P2 ")), on(1, type_x_fork_brown_and_type_y)},
         R"(seq[ "The P1 " para "P2 quick Y X " alt{"brown" *"brown"} " fox" ])"},
        {"a text cut before the words the other writer typed around a fork to its end",
         {on(1, paste_two_lines_at(4, "P1 ", "P2 ")), on(0, type_x_fork_brown_and_type_y)},
         R"(seq[ "The P1 " para "P2 quick Y X " alt{"brown" *"brown"} " fox" ])"},
        {"an Enter in a fork's tail undone after the fork was undone unaware",
         {on(0, fork_quick), Exchange{}, undo_a, on(1, break_before_fox_shown), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        // The words the other take copied from the cut texts go with the paste's undo too.
        {"a paste undone while the other writer forks across into its first line",
         {on(0, paste_lines), Exchange{}, on(1, fork_across_into_pasted), undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" "" ] seq[ "quick " "" ]} ])"},
        {"a paste undone while the other writer forks across into its first line and shows the copy",
         {on(0, paste_lines), Exchange{}, on(1, fork_across_into_pasted_showing_the_copy), undo_a},
         R"(seq[ "The " alt{seq[ "quick brown fox" "" ] *seq[ "quick " "" ]} ])"},
        // The fork copied words their writer then undid, unaware of it: they go from the copy
        // too, whether the fork moved their text into its take or cut it off.
        {"typing undone unaware that the other writer forked across it and shows the copy",
         {on(0, type_zzz_in_brown), Exchange{}, on(1, fork_across_from_quick_showing_the_copy), undo_a},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "jumps" ] *seq[ "quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"typing undone unaware that the other writer forked its paragraph whole and shows the copy",
         {on(0, type_zzz_in_brown), Exchange{}, on(1, fork_both_paragraphs_showing_the_copy), undo_a},
         R"(seq[ alt{seq[ "The quick brown fox" para "jumps over" ] *seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a paste undone after the other writer forked across its lines",
         {on(1, paste_lines), Exchange{}, on(0, fork_across_pasted_lines), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" alt{*seq[ "" "" ] seq[ "" para "" ]} ])"},
        {"both writers press Enter at one place and one comments on the text it moved",
         {on(0, break_before_brown), on(1, break_before_brown), on(0, comment_brown_fox_shown)},
         R"(seq[ "The quick " para "" para "brown fox"<comment 0..9> ])"},
        {"both writers press Enter at one place and the other comments on the text it moved",
         {on(0, break_before_brown), on(1, break_before_brown), on(1, comment_brown_fox_shown)},
         R"(seq[ "The quick " para "" para "brown fox"<comment 0..9> ])"},
        // The undone typing goes from the take in use of the fork that took it on from the
        // tail, and from the other take, which copied it: its writer meant it gone.
        {"typing undone unaware that the other writer cut it off and forked it",
         {on(0, type_zzz_in_brown), Exchange{}, on(1, break_before_quick), on(1, fork_brzzzown_shown),
          undo_a},
         R"(seq[ "The " para "quick " alt{"brown" *"brown"} " fox" ])"},
        {"enter undone before an unaware comment in the moved text arrives",
         {on(0, break_before_brown), on(1, comment_brown_fox), undo_a},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        {"enter undone before an unaware mark in the moved text arrives",
         {on(0, break_before_brown), on(1, strong_brown_fox), undo_a},
         R"(seq[ "The quick brown fox"<strong 10..19> ])"},
        {"enter undone before unaware typing in the moved text arrives",
         {on(0, break_before_brown), on(1, type_zzz_in_brown), undo_a},
         R"(seq[ "The quick brZZZown fox" ])"},
        {"two Enters in one tail while the other writer comments on it",
         {on(0, break_before_brown), on(0, break_before_fox_shown), on(1, comment_brown_fox)},
         R"(seq[ "The quick " para "brown "<comment 0..6> para "fox"<comment 0..3> ])"},
        {"two Enters in one tail while the other writer marks it",
         {on(0, break_before_brown), on(0, break_before_fox_shown), on(1, strong_brown_fox)},
         R"(seq[ "The quick " para "brown "<strong 0..6> para "fox"<strong 0..3> ])"},
        {"a paste undone, the tail it gave back marked by the other writer unaware, redone",
         {on(0, paste_lines), on(1, strong_brown), undo_a, Exchange{}, On{0, revert(true)}},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<strong 0..5> ])"},
        {"a paste undone, the tail it gave back commented on by the other writer unaware, redone",
         {on(0, paste_lines), on(1, comment_brown), undo_a, Exchange{}, On{0, revert(true)}},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<comment 0..5> ])"},
        // The other writer's edit of the tail reaches the mover only after the paste's undo and
        // redo: it follows the tail into the paste's copies, the undo's given-back characters and
        // the redo's copies of those in turn.
        {"a paste undone and redone while the other writer, unaware of all three, deletes a word of its tail",
         {on(0, paste_lines), undo_a, On{0, revert(true)}, on(1, delete_brown)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "fox" ])"},
        {"a word deleted while the other writer pastes before it, undoes and redoes the paste",
         {on(1, paste_lines), On{1, revert(false)}, On{1, revert(true)}, on(0, delete_brown)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "fox" ])"},
        {"an Enter undone and redone while the other writer, unaware of all three, deletes a word of its tail",
         {on(0, break_before_brown), undo_a, On{0, revert(true)}, on(1, delete_brown)},
         R"(seq[ "The quick " para "fox" ])"},
        {"a word deleted while the other writer presses Enter before it, undoes and redoes the Enter",
         {on(1, break_before_brown), On{1, revert(false)}, On{1, revert(true)}, on(0, delete_brown)},
         R"(seq[ "The quick " para "fox" ])"},
        // Typing by a writer unaware of the Enter is the Enter's to carry over, not the redo's,
        // whose tail would take it as typed at its end.
        {"an Enter undone and redone while the other writer, unaware of all three, types into its tail",
         {on(0, break_before_brown), undo_a, On{0, revert(true)}, on(1, type_z_in_brown)},
         R"(seq[ "The quick " para "brZown fox" ])"},
        {"typing into a word while the other writer presses Enter before it, undoes and redoes the Enter",
         {on(1, break_before_brown), On{1, revert(false)}, On{1, revert(true)}, on(0, type_z_in_brown)},
         R"(seq[ "The quick " para "brZown fox" ])"},
        // The mover's repair copied the typing into the redone Enter's text: undoing the redo
        // carries it back out as another writer's word.
        {"an Enter undone and redone while the other writer, unaware, types into its tail, then undone again",
         {on(0, break_before_brown), undo_a, On{0, revert(true)}, on(1, type_z_in_brown), Exchange{},
          undo_a},
         R"(seq[ "The quick brZown fox" ])"},
        {"typing into a word while the other writer presses Enter before it, undoes, redoes and undoes it again",
         {on(1, break_before_brown), On{1, revert(false)}, On{1, revert(true)}, on(0, type_z_in_brown),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brZown fox" ])"},
        {"a word forked, undone and redone while the other writer, unaware of all three, deletes it",
         {on(0, fork_brown), undo_a, On{0, revert(true)}, on(1, delete_brown)},
         R"(seq[ "The quick " alt{"brown" *""} "fox" ])"},
        {"a word deleted while the other writer forks it, undoes and redoes the fork",
         {on(1, fork_brown), On{1, revert(false)}, On{1, revert(true)}, on(0, delete_brown)},
         R"(seq[ "The quick " alt{"brown" *""} "fox" ])"},
        {"a paste undone and redone while the other writer, unaware of all three, marks its tail",
         {on(0, paste_lines), undo_a, On{0, revert(true)}, on(1, strong_brown_fox)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<strong 0..9> ])"},
        {"a tail marked while the other writer pastes before it, undoes and redoes the paste",
         {on(1, paste_lines), On{1, revert(false)}, On{1, revert(true)}, on(0, strong_brown_fox)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<strong 0..9> ])"},
        {"a paste undone and redone while the other writer, unaware of all three, comments on its tail",
         {on(0, paste_lines), undo_a, On{0, revert(true)}, on(1, comment_brown_fox)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<comment 0..9> ])"},
        {"a tail commented on while the other writer pastes before it, undoes and redoes the paste",
         {on(1, paste_lines), On{1, revert(false)}, On{1, revert(true)}, on(0, comment_brown_fox)},
         R"(seq[ "The quick " "Pasted line" para "Second" para "brown fox"<comment 0..9> ])"},
        {"a paste undone while the other writer presses Enter in the pasted text",
         {on(0, paste_before_fox), Exchange{}, undo_a, on(1, break_before_p2_shown)},
         R"(seq[ "The quick brown fox" para "" ])"},
        // The pasted words the other writer's Enter carried on go with the paste's undo.
        {"a paste undone after the other writer pressed Enter in the pasted text",
         {on(0, paste_before_fox), Exchange{}, on(1, break_before_p2_shown), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "" ])"},
        // Each writer undoes its paste unaware of the other's undo: the second paste had cut
        // its tail out of the first paste's tail, which both undos give back once.
        {"a paste into the tail of the other writer's paste, both undone at once",
         {On{0, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{1, one_step(paste_two_lines_before_fox_shown)},
          On{1, revert(false)}, undo_a},
         R"(seq[ "The quick brown fox" ])"},
        // The first writer's undo gave the tail back unaware of the paste in it, whose typing
        // that writer's repair carried out of the text the undo deleted: the second paste's undo
        // takes it there.
        {"a paste into the tail of the other writer's paste, undone after that writer's undo",
         {On{1, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{0, one_step(paste_two_lines_before_fox_shown)},
          On{1, revert(false)}, Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" ])"},
        {"a paste whose tail the other writer pastes into, that writer undoing its paste after this writer's undo",
         {On{0, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{1, one_step(paste_two_lines_before_fox_shown)},
          undo_a, Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        // The fork's other take copies the characters the fork took from its source: what the
        // other writer put on it there goes to the characters the undo gives back for them.
        {"a fork undone while the other writer marks the word in the take not in use",
         {on(0, fork_quick), Exchange{}, on(1, show_the_other_take), on(1, strong_word("quick")), undo_a},
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"a word marked in the take not in use of the other writer's fork, which that writer undoes",
         {on(1, fork_quick), Exchange{}, on(0, show_the_other_take), on(0, strong_word("quick")),
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"a fork undone after the other writer marked the word in the take not in use",
         {on(0, fork_quick), Exchange{}, on(1, show_the_other_take), on(1, strong_word("quick")), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"a fork undone while the other writer comments on the word in the take not in use",
         {on(0, fork_quick), Exchange{}, on(1, show_the_other_take), on(1, comment_shown_quick), undo_a},
         R"(seq[ "The quick brown fox"<comment 4..9> ])"},
        {"a fork undone while the other writer types inside the word in the take not in use",
         {on(0, fork_quick), Exchange{}, on(1, show_the_other_take), on(1, type_at_word("quick", 2, "ZZ")), undo_a},
         R"(seq[ "The quZZick brown fox" ])"},
        // A fork across paragraphs, unseen by the other writer's fork of a word, took that word
        // too: its copies must keep their own claim when both are undone at once.
        {"a fork across paragraphs and the other writer's fork of a word it took, both undone",
         {on(0, fork_across_from_the_start), on(1, fork_quick), Exchange{}, undo_a,
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" ])", fox_jumps},
        {"a word forked and the other writer's fork across paragraphs that took it, both undone",
         {on(1, fork_across_from_the_start), on(0, fork_quick), Exchange{}, undo_a,
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" ])", fox_jumps},
        {"a paste whose tail the other writer pastes into, both undone at once",
         {On{1, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{0, one_step(paste_two_lines_before_fox_shown)},
          undo_a, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        {"a paste undone after the other writer forked a pasted word, both takes of it",
         {on(0, paste_lines), Exchange{}, on(1, fork_pasted), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" alt{"" *""} ])"},
        // One writer forks a word; the other cuts it off and forks it there: the fork whose
        // copies lose the word keeps it in neither take, whichever take shows.
        {"a word forked while the other writer cuts it off, forks it and shows the copy",
         {on(0, fork_quick), on(1, break_before_quick), on(1, fork_quick_shown_showing_the_copy)},
         R"(seq[ "The " alt{"" *""} "" para alt{*"quick" "quick"} " brown fox" ])"},
        {"a word cut off, forked and its copy shown while the other writer forks it",
         {on(1, fork_quick), on(0, break_before_quick), on(0, fork_quick_shown_showing_the_copy)},
         R"(seq[ "The " para alt{*"" ""} "" alt{"quick" *"quick"} " brown fox" ])"},
        {"both writers fork one word and one undoes",
         {on(0, fork_quick), on(1, fork_quick), Exchange{}, undo_a},
         R"(seq[ "The " alt{"quick" *"quick"} " brown fox" ])"},
        // The second paste cuts its tail before the first's, in the first's pasted words.
        {"a fork, and two pastes after it in one paragraph, the second before the first's words",
         {on(0, fork_quick), on(1, paste_two_lines_at(10, "P1 ", "P2 ")),
          on(1, paste_two_lines_at(10, "Q1 ", "Q2 "))},
         R"(seq[ "The " alt{"quick" *"quick"} " Q1 " para "Q2 P1 " para "P2 brown fox" ])"},
        {"two pastes in one paragraph, the second before the first's words, and a fork before them",
         {on(1, fork_quick), on(0, paste_two_lines_at(10, "P1 ", "P2 ")),
          on(0, paste_two_lines_at(10, "Q1 ", "Q2 "))},
         R"(seq[ "The " alt{"quick" *"quick"} " Q1 " para "Q2 P1 " para "P2 brown fox" ])"},
        // Each paste cuts its tail in the first line the one before it left: the runs follow the
        // fork's copy of the text in the order they lay beside the paragraph.
        {"a fork, and three pastes after it, each inside the first line the one before left",
         {on(0, fork_quick), on(1, paste_two_lines_at(10, "P1 P2 ", "P3 ")),
          on(1, paste_two_lines_at(13, "Q1 Q2 ", "Q3 ")), on(1, paste_two_lines_at(16, "R1 R2 ", "R3 "))},
         R"(seq[ "The " alt{"quick" *"quick"} " P1 Q1 R1 R2 " para "R3 Q2 " para "Q3 P2 " para "P3 brown fox" ])"},
        {"three pastes, each inside the first line the one before left, and a fork before them",
         {on(1, fork_quick), on(0, paste_two_lines_at(10, "P1 P2 ", "P3 ")),
          on(0, paste_two_lines_at(13, "Q1 Q2 ", "Q3 ")), on(0, paste_two_lines_at(16, "R1 R2 ", "R3 "))},
         R"(seq[ "The " alt{"quick" *"quick"} " P1 Q1 R1 R2 " para "R3 Q2 " para "Q3 P2 " para "P3 brown fox" ])"},
        // The paste and the fork cut at one place, and the fork's copies stay: what the paste's
        // tail holds its writer put before the forked word.
        {"two lines pasted right before a word the other writer forks",
         {on(1, fork_brown), on(0, paste_two_lines_at(10, "P1 P2", "P3 "))},
         R"(seq[ "The quick P1 P2" para "P3 " alt{"brown" *"brown"} " fox" ])"},
        // The paste's last line lies before the characters both cut off, in the text that holds
        // its copies of them: where the Enter's copies stay, its run goes after that line.
        {"two lines pasted and a fork across them while the other writer presses Enter where they were pasted",
         {on(0, paste_before_over_and_fork_from_fox_to_its_end), on(1, break_before_over)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "jumps P1 P2" para "P3 " para "over" ] seq[ "fox" para "jumps P1 P2" para "P3 over" ]} ])",
         fox_jumps},
        {"an Enter where the other writer pastes two lines and forks across them",
         {on(1, paste_before_over_and_fork_from_fox_to_its_end), on(0, break_before_over)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "jumps P1 P2" para "" para "P3 over" ] seq[ "fox" para "jumps P1 P2" para "P3 over" ]} ])",
         fox_jumps},
        // The text the inner fork cut its last words from came into the outer take with the first:
        // it stays past the inner choice point, which is no node moved in between.
        {"a fork across paragraphs inside the other writer's, which takes both whole",
         {on(0, fork_across_brown_to_jum), on(1, fork_across_everything)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a fork across paragraphs taking both whole around the other writer's",
         {on(1, fork_across_brown_to_jum), on(0, fork_across_everything)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown fox" para "jum" ] seq[ "brown fox" para "jum" ]} "ps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        // The first line the second paste left in the paragraph lies before the characters its
        // tail took, which the first paste's tail took too: what is typed there goes with the
        // first paste's tail, as that line does.
        {"a paste at a paragraph's start while the other writer pastes in it and types in its first line",
         {on(0, paste_two_lines_at(0, "P1 P2", "P3 ")), on(1, paste_two_lines_at(10, "Q1 Q2", "Q3 ")),
          on(1, type_z_before_q2)},
         R"(seq[ "P1 P2" para "P3 The quick Q1 Z Q2" para "Q3 brown fox" ])"},
        {"a paste and typing in its first line while the other writer pastes at the paragraph's start",
         {on(1, paste_two_lines_at(0, "P1 P2", "P3 ")), on(0, paste_two_lines_at(10, "Q1 Q2", "Q3 ")),
          on(0, type_z_before_q2)},
         R"(seq[ "P1 P2" para "P3 The quick Q1 Z Q2" para "Q3 brown fox" ])"},
        {"a paste at a paragraph's start while the other writer pastes in it and types where it cut",
         {on(0, paste_two_lines_at(0, "P1 P2", "P3 ")), on(1, paste_two_lines_at(10, "Q1 Q2", "Q3 ")),
          on(1, type_z_where_q_cut)},
         R"(seq[ "P1 P2" para "P3 The quick Q1 Q2Z" para "Q3 brown fox" ])"},
        // The paste's tail goes into the take that holds the text before the cut.
        {"a paste inside the other writer's word fork",
         {on(0, fork_brown_fox), on(1, paste_before_fox)},
         R"(seq[ "The quick " alt{"brown fox" *seq[ "brown " "P1" para "P2 " "fox" ]} ])"},
        {"a word fork around the other writer's paste",
         {on(0, paste_before_fox), on(1, fork_brown_fox)},
         R"(seq[ "The quick " alt{"brown fox" *seq[ "brown " "P1" para "P2 " "fox" ]} ])"},
        // The fork moved the pasted text's node into its take: the paste's tail follows it.
        {"a paste inside the text the other writer forks whole",
         {on(0, fork_the_whole_fox), on(1, paste_before_fox)},
         R"(seq[ alt{*seq[ "The quick brown " "P1" para "P2 " "fox" ] "The quick brown fox"} ])"},
        {"a whole text forked while the other writer pastes inside it",
         {on(0, paste_before_fox), on(1, fork_the_whole_fox)},
         R"(seq[ alt{*seq[ "The quick brown " "P1" para "P2 " "fox" ] "The quick brown fox"} ])"},
        // What the Enter and the word fork cut follow the text, each after the one before.
        {"a whole text forked while the other writer forks a word in it and presses Enter before",
         {on(1, fork_brown), on(1, break_before_quick), on(0, fork_the_whole_fox)},
         R"(seq[ alt{*seq[ "The " para "quick " alt{"brown" *"brown"} " fox" ] "The quick brown fox"} ])"},
        {"a paste inside the other writer's word fork, whose copy shows",
         {on(0, fork_brown_fox_showing_the_copy), on(1, paste_before_fox)},
         R"(seq[ "The quick " alt{*"brown fox" seq[ "brown " "P1" para "P2 " "fox" ]} ])"},
        // The break the block move carried up behind the paragraph stays with the move, between
        // the choice point that follows the paragraph's head and the fox; the take keeps the
        // break it took.
        {"a fork across from a paragraph's tail to the end while the other writer moves the paragraph to the top",
         {on(0, fork_across_from_over_to_the_end), on(1, move_jumps_to_the_top)},
         R"(seq[ "jumps " alt{*seq[ "over" para "the dog" ] seq[ "over" para "the dog" ]} para "The quick brown fox" ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks across from its tail to the end",
         {on(1, fork_across_from_over_to_the_end), on(0, move_jumps_to_the_top)},
         R"(seq[ "jumps " alt{*seq[ "over" para "the dog" ] seq[ "over" para "the dog" ]} para "The quick brown fox" ])",
         fox_jumps_dog},
        // The join deletes the break the fork took whole, yet the fork took it: its choice point
        // stays after the fox's head, and does not follow the paragraph its head was cut from.
        // The dog, which the move left between the fox and jumps, goes into the take between
        // them, with jumps run on from it as the mover joined them.
        {"a fork across two paragraphs while the other writer moves the second last and joins it to the dog",
         {on(0, fork_across_from_brown), on(1, move_jumps_last_type_and_join)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the dog and the cat and the bird and the fish" "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        {"a paragraph moved last and joined to the dog while the other writer forks across into it",
         {on(1, fork_across_from_brown), on(0, move_jumps_last_type_and_join)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the dog and the cat and the bird and the fish" "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        // The fork's writer had joined the paragraph whose head it took to the one before: the
        // head goes with the paragraph the other writer moved to the top, out of the take.
        {"a fork across two joined paragraphs into the head of the second, which the other writer moves to the top",
         {on(0, join_and_fork_across_from_jumps_to_the), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the" " dog" para "The quick brown fox" para alt{*seq[ "jumps over" ] seq[ "jumps over" "the" ]} ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer joins it to the one before and forks across into its head",
         {on(1, join_and_fork_across_from_jumps_to_the), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the" " dog" para "The quick brown fox" para alt{*seq[ "jumps over" ] seq[ "jumps over" "the" ]} ])",
         fox_jumps_dog},
        // The fork's writer joined, in its take, the paragraphs it forked across: the break it
        // deleted is no node lost to the other writer, and the head goes with the moved paragraph.
        {"a fork across into the head of a paragraph joined in its take, which the other writer moves to the top",
         {on(0, fork_across_from_jumps_to_the_and_join), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the" " dog" para "The quick brown fox" para alt{*seq[ "jumps over" ] seq[ "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks across into its head and joins it in the take",
         {on(1, fork_across_from_jumps_to_the_and_join), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the" " dog" para "The quick brown fox" para alt{*seq[ "jumps over" ] seq[ "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        // The fork across took the paragraph's text whole, the break after it and the next
        // one's head: the break holds the choice point back no more than the cut head does.
        {"a fork across from a paragraph's start into the next one's head while the other writer moves the paragraph to the top",
         {on(0, fork_across_from_jumps_to_the), on(1, move_jumps_to_the_top)},
         R"(seq[ alt{*seq[ "jumps over" para "the" ] seq[ "jumps over" para "the" ]} para "The quick brown fox" " dog" ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks across from its start into the next one's head",
         {on(1, fork_across_from_jumps_to_the), on(0, move_jumps_to_the_top)},
         R"(seq[ alt{*seq[ "jumps over" para "the" ] seq[ "jumps over" para "the" ]} para "The quick brown fox" " dog" ])",
         fox_jumps_dog},
        // The fork's undo puts the text it took back where the other writer's move put it, not
        // where the fork found it: without the fork, that move is the one that stands.
        {"a fork across from a paragraph's start undone after the other writer moved the paragraph to the top",
         {on(0, fork_across_from_jumps_to_the), on(1, move_jumps_to_the_top), Exchange{}, undo_a},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks across from its start and undoes that",
         {on(1, fork_across_from_jumps_to_the), on(0, move_jumps_to_the_top), Exchange{}, On{1, revert(false)}},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])",
         fox_jumps_dog},
        {"a fork of a whole paragraph undone after the other writer moved the paragraph to the top",
         {on(0, fork_all_of_jumps_over), on(1, move_jumps_to_the_top), Exchange{}, undo_a},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks it whole and undoes that",
         {on(1, fork_all_of_jumps_over), on(0, move_jumps_to_the_top), Exchange{}, On{1, revert(false)}},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])",
         fox_jumps_dog},
        // The mover saw the fork and moved its choice point; the undo, unaware, takes the text out
        // of the choice point it dropped: the text goes where the move put the choice point.
        {"a fork of the last paragraph whole undone unaware that the other writer moved its choice point to the top",
         {on(0, fork_all_of_the_dog), Exchange{}, on(1, move_the_last_block_to_the_top), undo_a, Exchange{}},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        {"the choice point of the other writer's fork of the last paragraph moved to the top while that writer undoes the fork",
         {on(1, fork_all_of_the_dog), Exchange{}, on(0, move_the_last_block_to_the_top), On{1, revert(false)}, Exchange{}},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        // Showing the copy first, the mover's move of the choice point may sort after the drop and
        // keep it, emptied: the text still goes where that move put it, and the choice point goes.
        {"a fork of the last paragraph whole undone unaware that the other writer showed the copy and moved its choice point to the top",
         {on(0, fork_all_of_the_dog), Exchange{}, on(1, show_the_other_take), on(1, move_the_last_block_to_the_top),
          undo_a, Exchange{}},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        {"the copy of the other writer's fork of the last paragraph shown and its choice point moved to the top while that writer undoes the fork",
         {on(1, fork_all_of_the_dog), Exchange{}, on(0, show_the_other_take), on(0, move_the_last_block_to_the_top),
          On{1, revert(false)}, Exchange{}},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        // The undo's writer redid the fork, remaking the choice point at the end: the remade one
        // goes where the move put the old one, which the move kept, emptied, and goes.
        {"a fork of the last paragraph whole undone and redone unaware that the other writer showed the copy and moved its choice point to the top",
         {on(0, fork_all_of_the_dog), Exchange{}, on(1, show_the_other_take), on(1, move_the_last_block_to_the_top),
          undo_a, On{0, revert(true)}, Exchange{}},
         R"(seq[ alt{*"the dog" "the dog"} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        {"the copy of the other writer's fork of the last paragraph shown and its choice point moved to the top while that writer undoes and redoes the fork",
         {on(1, fork_all_of_the_dog), Exchange{}, on(0, show_the_other_take), on(0, move_the_last_block_to_the_top),
          On{1, revert(false)}, On{1, revert(true)}, Exchange{}},
         R"(seq[ alt{*"the dog" "the dog"} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        // The mover's fork across took the choice point it had moved into its take: the text goes
        // into that take where the choice point lay. The fork across's other take keeps its copy
        // of the choice point.
        {"a fork of the last paragraph whole undone unaware that the other writer moved its choice point up and forked across it",
         {on(0, fork_all_of_the_dog), Exchange{}, on(1, move_the_last_block_up_and_fork_across_it), undo_a, Exchange{}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the dog" para "jum" ] seq[ "brown fox" para alt{*"the dog" ""} para "jum" ]} "ps over" ])",
         fox_jumps_dog},
        {"the choice point of the other writer's fork of the last paragraph moved up and forked across while that writer undoes the fork",
         {on(1, fork_all_of_the_dog), Exchange{}, on(0, move_the_last_block_up_and_fork_across_it), On{1, revert(false)},
          Exchange{}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the dog" para "jum" ] seq[ "brown fox" para alt{*"the dog" "the dog"} para "jum" ]} "ps over" ])",
         fox_jumps_dog},
        // The join deletes the break the block move carried behind the paragraph, late enough
        // to win over the move: the break stays where the move put it.
        {"a paragraph joined to the one before unaware that the other writer moved it to the top",
         {on(0, type_after_the_fox_and_join_the_dog), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the dog" para "The quick brown fox and the cat and the bird" para "jumps over" ])", fox_jumps_dog},
        {"a paragraph moved to the top while the other writer joins it to the one before",
         {on(1, type_after_the_fox_and_join_the_dog), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the dog" para "The quick brown fox and the cat and the bird" para "jumps over" ])", fox_jumps_dog},
        // The move to the top takes two steps: the paragraph and its break, then the break on
        // behind it. Whichever move stands for the paragraph, its break goes with it.
        {"a paragraph moved to the top while the other writer moves it up one",
         {on(0, move_the_dog_to_the_top), on(1, move_the_dog_with_its_break_up)},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        {"a paragraph moved up one while the other writer moves it to the top",
         {on(1, move_the_dog_to_the_top), on(0, move_the_dog_with_its_break_up)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The paste's tail follows the moved paragraph's text, before the break the join deleted.
        {"a paragraph joined to the one before and pasted into unaware that the other writer moved it to the top",
         {on(0, type_after_the_fox_and_join_the_dog), on(0, paste_two_lines_before_dog), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the P1" para "P2 dog" para "The quick brown fox and the cat and the bird" para "jumps over" ])", fox_jumps_dog},
        {"a paragraph moved to the top while the other writer joins it to the one before and pastes into it",
         {on(1, type_after_the_fox_and_join_the_dog), on(1, paste_two_lines_before_dog), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the P1" para "P2 dog" para "The quick brown fox and the cat and the bird" para "jumps over" ])", fox_jumps_dog},
        // The join deletes the break the move put between the last paragraph and the moved one.
        {"the first paragraph moved last while the other writer types in it and in the dog and joins it to the next",
         {on(0, move_the_fox_with_its_break_last), on(1, type_in_the_fox_and_the_dog_and_join_jumps)},
         R"(seq[ "jumps over" para "the dog and the cat and the bird" para "The quick brown foxes" ])", fox_jumps_dog},
        {"a paragraph typed in and joined to the next while the other writer moves it last",
         {on(1, move_the_fox_with_its_break_last), on(0, type_in_the_fox_and_the_dog_and_join_jumps)},
         R"(seq[ "jumps over" para "the dog and the cat and the bird" para "The quick brown foxes" ])", fox_jumps_dog},
        // Each move keeps its paragraph and its break together, whichever comes first.
        {"two writers move different paragraphs to the top at once",
         {on(0, move_the_dog_to_the_top), on(1, move_jumps_to_the_top)},
         R"(seq[ "the dog" para "jumps over" para "The quick brown fox" ])", fox_jumps_dog},
        {"two writers move different paragraphs to the top at once, the other first",
         {on(1, move_the_dog_to_the_top), on(0, move_jumps_to_the_top)},
         R"(seq[ "jumps over" para "the dog" para "The quick brown fox" ])", fox_jumps_dog},
        // The writer who moved jumps in after the dog's text had the paste: its tail stays where
        // it lay then, after jumps, which the join made one paragraph with the dog's text.
        {"a paragraph moved in between a text and its pasted tail by a writer who had the paste, then joined",
         {on(0, paste_two_lines_before_dog), on(1, move_the_dog_up_and_back_last), Exchange{},
          on(1, move_jumps_after_the_dog), Exchange{}, on(0, join_jumps_to_the_dog), on(0, fork_the_dogs_the),
          on(1, type_before_jumps)},
         R"(seq[ "The quick brown fox" para alt{"the" *"the"} " P1" "Z jumps over" para "P2 dog" ])", fox_jumps_dog},
        {"a paragraph moved in between a text and its pasted tail by a writer who had the paste, then joined, "
         "the writers swapped",
         {on(1, paste_two_lines_before_dog), on(0, move_the_dog_up_and_back_last), Exchange{},
          on(0, move_jumps_after_the_dog), Exchange{}, on(1, join_jumps_to_the_dog), on(1, fork_the_dogs_the),
          on(0, type_before_jumps)},
         R"(seq[ "The quick brown fox" para alt{"the" *"the"} " P1" "Z jumps over" para "P2 dog" ])", fox_jumps_dog},
        // The undo puts the moved text back with what the Enter it had not seen split off it.
        {"a move of a paragraph undone after the other writer pressed Enter at its start",
         {on(0, move_jumps_before_the_fox), on(1, break_at_the_start_of_jumps), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "" para "jumps over" ])", fox_jumps},
        {"an Enter at a paragraph's start while the other writer moves it and undoes the move",
         {on(1, move_jumps_before_the_fox), on(0, break_at_the_start_of_jumps), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "" para "jumps over" ])", fox_jumps},
        // The undo moves the nodes the second move took whole back beside the text the first
        // cut them from, which the other writer's fork carried into its take: they follow it.
        {"a word fork and a fork across from it undone while the other writer forks around both",
         {on(0, fork_quick), on(0, fork_across_from_the_word_fork), on(1, fork_across_to_the), undo_a},
         R"(seq[ alt{*seq[ "The " alt{"quick" *"quick"} " brown fox" para "jumps over" para "the" ] seq[ "The quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork around the other writer's word fork and fork across from it, which it undoes",
         {on(1, fork_quick), on(1, fork_across_from_the_word_fork), on(0, fork_across_to_the),
          On{1, revert(false)}},
         R"(seq[ alt{*seq[ "The " alt{"quick" *"quick"} " brown fox" para "jumps over" para "the" ] seq[ "The quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        // The second Enter moved on the whole text the first had cut off, typed into by the
        // other writer unaware: the words follow the text on, and its undo gives the text back
        // with the words among it.
        {"an Enter at the start of the text an Enter cut off while the other writer types in it",
         {on(0, break_before_fox), on(1, type_z_in_fox), on(0, break_before_fox_shown)},
         R"(seq[ "The quick brown " para "" para "fZox" ])"},
        {"typing in a text the other writer cut off, then cut off whole again",
         {on(1, break_before_fox), on(0, type_z_in_fox), on(1, break_before_fox_shown)},
         R"(seq[ "The quick brown " para "" para "fZox" ])"},
        {"an Enter at the start of the text an Enter cut off, undone, while the other writer types in it",
         {on(0, break_before_fox), on(1, type_z_in_fox), on(0, break_before_fox_shown), undo_a},
         R"(seq[ "The quick brown " para "fZox" ])"},
        {"typing in a text the other writer cut off, then cut off whole again and undid that",
         {on(1, break_before_fox), on(0, type_z_in_fox), on(1, break_before_fox_shown),
          On{1, revert(false)}},
         R"(seq[ "The quick brown " para "fZox" ])"},
        {"the mover reopens its file before the words arrive",
         {on(0, break_before_brown), on(1, type_zzz_in_brown), Reopen{0}},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        {"the writer of the words reopens its file before the move arrives",
         {Reopen{1}, on(0, break_before_brown), on(1, type_zzz_in_brown)},
         R"(seq[ "The quick " para "brZZZown fox" ])"},
        {"the mover makes more than 32 moves before the words arrive",
         {on(0, break_before_brown), on(1, type_zzz_in_brown), on(0, thirty_three_moves)},
         split_line_after_enter,
         fox_and_a_long_line},
        {"the mover never takes the words",
         {on(0, break_before_brown), on(1, type_zzz_in_brown)},
         R"(seq[ "The quick " para "brZZZown fox" ])",
         fox,
         false},
        // The fork cut two texts in one change, and each peer repairs both cuts. The fork and
        // the second Enter each took "lazy " from the text the fork's undo gives it back to; as
        // many characters, so the copies of the higher id stay. The fork's: its undo
        // gives "lazy " back before the Enter's marker. The Enter's: what came back goes, as the
        // copy of a character kept elsewhere, and "lazy" shows once, after the marker.
        {"an undone fork across from a text the other writer split and moved, while it splits it again",
         {on(0, break_before_dog_and_move_the_lazy_up), Exchange{}, on(0, break_before_lazy),
          on(1, fork_across_from_lazy_to_jumps), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "the lazy " para "" para "jumps over" para "dog" ])",
         fox_jumps_lazy_dog, true, true},
        {"a split of a text the writer split and moved, while the other writer forks across from it and undoes",
         {on(1, break_before_dog_and_move_the_lazy_up), Exchange{}, on(1, break_before_lazy),
          on(0, fork_across_from_lazy_to_jumps), On{0, revert(false)}},
         R"(seq[ "The quick brown fox" para "the " para "lazy " para "jumps over" para "dog" ])",
         fox_jumps_lazy_dog, true, true},
        // The paste and the fork each took as many characters of "jumps over": the paste's
        // copies, of the higher id, stay outside the choice point, and the other take gives its
        // copies of them up too, as the take in use does.
        {"a paste where the other writer's fork across paragraphs ends, its other take shown",
         {on(1, paste_before_jumps), on(0, type_ab_before_jumps),
          on(0, fork_across_from_quick_to_ab_jumps_o), Exchange{}, on(0, show_the_other_take)},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "Ab P1" ] *seq[ "quick brown fox" para "Ab " ]} "" para "P2 jumps over" ])",
         fox_jumps},
        {"a fork across paragraphs ending where the other writer pastes, its other take shown",
         {on(0, paste_before_jumps), on(1, type_ab_before_jumps),
          on(1, fork_across_from_quick_to_ab_jumps_o), Exchange{}, on(1, show_the_other_take)},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "P1Ab jumps o" ] *seq[ "quick brown fox" para "Ab jumps o" ]} "" para "P2 ver" ])",
         fox_jumps},
        // The break the move put after the paragraph lies outside the choice point the other
        // writer's fork cut from its tail: the fork took nothing that followed it.
        {"a fork across from a paragraph's tail while the other writer moves that paragraph to the top",
         {on(0, fork_across_from_over_to_the), on(1, move_jumps_to_the_top)},
         R"(seq[ "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} para "The quick brown fox" " dog" ])",
         fox_jumps_dog},
        {"a paragraph moved to the top while the other writer forks across from its tail",
         {on(1, fork_across_from_over_to_the), on(0, move_jumps_to_the_top)},
         R"(seq[ "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} para "The quick brown fox" " dog" ])",
         fox_jumps_dog},
        // The undo gave back in place of the Enter's copies what the Enter had cut: those of
        // the fork's stretch go into its take, both takes keeping them, and the rest stays after
        // the choice point.
        {"an Enter inside the text the other writer forks across to, undone unaware of the fork",
         {on(0, fork_across_to_ov), on(1, break_in_jumps), On{1, revert(false)}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps ov" ] seq[ "brown fox" para "jumps ov" ]} "er" ])",
         fox_jumps},
        // The paragraph moved in between the fork's texts goes into its take, and the fork of its
        // last word, which its writer made where it saw the paragraph, goes with it.
        {"a paragraph moved up between two the other writer forks across, while forking its last word",
         {on(0, move_the_dog_with_its_break_up), on(1, fork_across_fox_to_jumps_and_the_dog)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "the " alt{"dog" *"dog"} para "jumps" ] seq[ "fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        {"a fork across two paragraphs and of the last word of a third, which the other writer moves up in between",
         {on(1, move_the_dog_with_its_break_up), on(0, fork_across_fox_to_jumps_and_the_dog)},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "the " alt{"dog" *"dog"} para "jumps" ] seq[ "fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        // The second writer forked the word too, then inside the word before it: that fork's
        // tail, which took what lay before the first writer's cut, was cut nearer the
        // paragraph's start, so the first writer's choice point follows it, wherever the
        // paragraph went.
        {"a word forked while the other writer moves its paragraph up, forks it and inside the word before it",
         {on(0, fork_shown("over", 0, 4)), on(1, move_jumps_to_the_top_as_a_block), on(1, fork_shown("over", 0, 4)),
          on(1, fork_shown("jumps", 1, 4))},
         R"(seq[ "j" alt{"ump" *"ump"} "s " alt{"" *""} alt{"over" *"over"} para "The quick brown fox" ])", fox_jumps},
        {"a paragraph moved up, a word in it forked and inside the word before it while the other writer forks that word",
         {on(1, fork_shown("over", 0, 4)), on(0, move_jumps_to_the_top_as_a_block), on(0, fork_shown("over", 0, 4)),
          on(0, fork_shown("jumps", 1, 4))},
         R"(seq[ "j" alt{"ump" *"ump"} "s " alt{"over" *"over"} alt{"" *""} para "The quick brown fox" ])", fox_jumps},
        // The fork, unaware of the undo, took the Enter's head whole and the head of its tail:
        // what the tail kept after the choice point, the undo gave back to the head inside the
        // take, and it goes on after the choice point. The other take's copy of the tail's head
        // goes with the undo's taking back of the tail.
        {"an Enter undone while the other writer, unaware, forks across from before it into its tail",
         {on(0, break_before_over), Exchange{}, undo_a, on(1, fork_across_from_brown_into("over", 2))},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " para "ov" ] seq[ "brown fox" para "jumps " para "" ]} "er" ])",
         fox_jumps},
        {"a fork across into the tail of the other writer's Enter, which that writer undoes unaware",
         {on(1, break_before_over), Exchange{}, On{1, revert(false)}, on(0, fork_across_from_brown_into("over", 2))},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " para "ov" ] seq[ "brown fox" para "jumps " para "" ]} "er" ])",
         fox_jumps},
        {"an Enter at the start of a text undone while the other writer, unaware, forks across into its tail",
         {on(0, break_before_jumps_at_its_start), Exchange{}, undo_a, on(1, fork_across_from_brown_into("jumps", 5))},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "" para "jumps" ] seq[ "brown fox" para "" para "" ]} " over" ])",
         fox_jumps},
        {"a fork across to a text the other writer presses Enter in and undoes that unaware",
         {on(1, fork_across_to_ov), on(0, break_in_jumps), undo_a},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps ov" ] seq[ "brown fox" para "jumps ov" ]} "er" ])",
         fox_jumps},
        // The undo moves the paragraph back with the choice point the fork cut off its tail.
        {"a paragraph moved up and back by a writer unaware that the other forked across from its tail",
         {on(0, fork_across_from_over_to_the), on(1, move_jumps_with_its_break_before_the_fox), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across from a paragraph's tail that the other writer moved up unaware and back",
         {on(1, fork_across_from_over_to_the), on(0, move_jumps_with_its_break_before_the_fox), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        // The mover saw the paste's tail after the paragraph it moved in: the tail the undo
        // gives back stays after that paragraph, where the paste's last line stood.
        {"a paste undone while the other writer moves a paragraph in between its lines",
         {on(0, paste_two_lines), Exchange{}, on(1, move_jumps_into_the_paste), undo_a},
         R"(seq[ "The quick " para "jumps overbrown fox" ])", fox_jumps},
        {"a paragraph moved in between the lines of the other writer's paste, which it undoes",
         {on(1, paste_two_lines), Exchange{}, on(0, move_jumps_into_the_paste), On{1, revert(false)}},
         R"(seq[ "The quick " para "jumps overbrown fox" ])", fox_jumps},
        // What the mover types into the tail, unaware of the undo, follows the tail there.
        {"a paste undone while the other writer moves a paragraph in between its lines and types in its tail",
         {on(0, paste_two_lines), Exchange{}, on(1, move_jumps_into_the_paste), undo_a,
          on(1, type_at_word("brown", 2, "ZZZ"))},
         R"(seq[ "The quick " para "jumps overbrZZZown fox" ])", fox_jumps},
        {"a paragraph moved in between the lines of the other writer's paste, typed into its tail, the paste undone",
         {on(1, paste_two_lines), Exchange{}, on(0, move_jumps_into_the_paste), On{1, revert(false)},
          on(0, type_at_word("brown", 2, "ZZZ"))},
         R"(seq[ "The quick " para "jumps overbrZZZown fox" ])", fox_jumps},
        // The block move carried the break the join deleted up behind the paragraph: the break
        // the join's undo brings back goes there too, not where its writer last saw the old one.
        {"a join undone unaware that the other writer moved the paragraph after it to the top",
         {on(0, break_before_dog), Exchange{}, undo_a, on(0, join_the_dog), undo_a,
          on(1, move_the_dog_to_the_top)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        {"a paragraph moved to the top while the other writer joins it to the one before and undoes that",
         {on(1, break_before_dog), Exchange{}, On{1, revert(false)}, on(1, join_the_dog),
          On{1, revert(false)}, on(0, move_the_dog_to_the_top)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The undo puts back the break both writers moved: the other writer's move of it,
        // which saw neither, stands.
        {"a paragraph moved to the top and back unaware that the other writer moved the first one down",
         {on(1, move_the_fox_before_the_dog), On{0, move_jumps_to_the_top_in_one_step}, undo_a},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        // Each writer moved the paragraphs on either side of the gap the other moved one into:
        // the break that moved with that paragraph led the text, the paragraph ran into the
        // next, and the tail a paste cut off it as well. The break goes between them.
        {"the last paragraph moved up while the other writer moves the first down before it",
         {on(0, move_the_dog_with_its_break_up), on(1, move_the_fox_before_the_dog)},
         R"(seq[ "the dog" para "jumps over" para "The quick brown fox" ])", fox_jumps_dog},
        {"the first paragraph moved down before the last while the other writer moves that one up",
         {on(1, move_the_dog_with_its_break_up), on(0, move_the_fox_before_the_dog)},
         R"(seq[ "the dog" para "jumps over" para "The quick brown fox" ])", fox_jumps_dog},
        {"the last paragraph moved up while the other writer pastes lines into it and moves the first down before it",
         {on(0, move_the_dog_with_its_break_up), on(1, paste_two_lines_before_dog), on(1, move_the_fox_before_the_dog)},
         R"(seq[ "the P1" para "P2 dog" para "jumps over" para "The quick brown fox" ])",
         fox_jumps_dog},
        {"lines pasted into the last paragraph and the first moved down before it while the other writer moves the last up",
         {on(1, move_the_dog_with_its_break_up), on(0, paste_two_lines_before_dog), on(0, move_the_fox_before_the_dog)},
         R"(seq[ "the P1" para "P2 dog" para "jumps over" para "The quick brown fox" ])",
         fox_jumps_dog},
        // The paragraph moved in between the fork's choice point and the rest of the text it
        // forked, with the tail the Enter cut off it: the choice point goes back before the rest.
        {"the first word forked while the other writer moves the last paragraph to the top and presses Enter in it",
         {on(0, fork_the), on(1, move_the_dog_to_the_top), on(1, break_before_dog)},
         R"(seq[ "the " para "dog" para alt{"The" *"The"} " quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        {"the last paragraph moved to the top and Enter pressed in it while the other writer forks the first word",
         {on(1, fork_the), on(0, move_the_dog_to_the_top), on(0, break_before_dog)},
         R"(seq[ "the " para "dog" para alt{"The" *"The"} " quick brown fox" para "jumps over" ])",
         fox_jumps_dog},
        {"the first paragraph moved down while the other writer moves the next to the top and back",
         {on(0, move_the_fox_before_the_dog), On{1, move_jumps_to_the_top_in_one_step},
          On{1, revert(false)}},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        // The Enter's cut lay in a copy the other writer's fork made, which its fork across then
        // took into a take with the source: the Enter's new paragraph follows the copy there.
        {"an Enter in a word fork's tail while the other writer forks across from the text's start",
         {on(0, break_before_fox), on(1, fork_brown_then_across_from_the_start_to_jumps)},
         R"(seq[ alt{*seq[ "The quick " alt{"brown" *"brown"} " " para "fox" para "jumps" ] seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a word fork and a fork across from the text's start while the other writer presses Enter in the fork's tail",
         {on(1, break_before_fox), on(0, fork_brown_then_across_from_the_start_to_jumps)},
         R"(seq[ alt{*seq[ "The quick " alt{"brown" *"brown"} " " para "fox" para "jumps" ] seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])", fox_jumps},
        {"an Enter in a text the other writer forks across whole and then across again inside its take",
         {on(0, break_before_fox), on(1, fork_across_from_the_start_to_jumps_then_brown_to_ju)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown " para "fox" para "ju" ] seq[ "brown fox" para "ju" ]} "mps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a fork across a whole text and again inside its take while the other writer presses Enter in it",
         {on(1, break_before_fox), on(0, fork_across_from_the_start_to_jumps_then_brown_to_ju)},
         R"(seq[ alt{*seq[ "The quick " alt{*seq[ "brown " para "fox" para "ju" ] seq[ "brown fox" para "ju" ]} "mps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        // The paste's copies of what both cuts took stay, and the Enter's writer had moved its own
        // copies last: the paste's tail goes there in their place.
        // The undo gives the Enter's tail back after the copy the word fork made of what lay
        // before the cut, not to the end of what the source kept.
        {"an Enter in a word fork's tail, undone once the other writer's forks arrived",
         {on(0, break_before_fox), on(1, fork_brown_then_across_from_the_start_to_jumps), Exchange{}, undo_a},
         R"(seq[ alt{*seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ] seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a word fork and a fork across from the text's start, then the other writer undoes its Enter in the fork's tail",
         {on(1, break_before_fox), on(0, fork_brown_then_across_from_the_start_to_jumps), Exchange{},
          On{1, revert(false)}},
         R"(seq[ alt{*seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ] seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])", fox_jumps},
        // Both pastes took the tail; the one whose copies stay was forked whole by its writer: that
        // choice point goes into the other's take, after its last line, where its copies stood.
        {"two writers paste at one place, each forking across from its first line, one to the next paragraph",
         {on(0, paste_lines_and_fork_across("P1", "P2 ", true)),
          on(1, paste_lines_and_fork_across("Q1", "Q2 ", false))},
         R"(seq[ "The quick " alt{*seq[ "P1" para "P2 " alt{*seq[ "Q1" para "Q2 brown fox" ] seq[ "Q1" para "Q2 brown fox" ]} para "jumps" ] seq[ "P1" para "P2 brown fox" para "jumps" ]} " over" ])", fox_jumps},
        {"two writers paste at one place, each forking across from its first line, the other to the next paragraph",
         {on(1, paste_lines_and_fork_across("P1", "P2 ", true)),
          on(0, paste_lines_and_fork_across("Q1", "Q2 ", false))},
         R"(seq[ "The quick " alt{*seq[ "Q1" para "Q2 " alt{*seq[ "P1" para "P2 brown fox" para "jumps" ] seq[ "P1" para "P2 brown fox" para "jumps" ]} ] seq[ "Q1" para "Q2 brown fox" ]} " over" ])", fox_jumps},
        {"an Enter whose new paragraph its writer moves last while the other writer pastes at the cut and joins",
         {on(0, break_before_brown_and_move_it_last), on(1, paste_two_lines_and_join_jumps)},
         R"(seq[ "The quick P1" "jumps over" para para "P2 brown fox" "" ])", fox_jumps},
        {"a paste at a cut whose new paragraph the other writer moves last, and a join",
         {on(1, break_before_brown_and_move_it_last), on(0, paste_two_lines_and_join_jumps)},
         R"(seq[ "The quick P1" para "P2 " "jumps over" para "brown fox" ])", fox_jumps},
        {"a paste undone while the other writer moves the pasted-into paragraph last",
         {on(0, paste_into_jumps), Exchange{}, on(1, move_jumps_with_its_break_last), undo_a},
         R"(seq[ "The quick brown foxover" para "the dog" para "jumps " ])", fox_jumps_dog},
        {"a paragraph moved last while the other writer undoes the paste into it",
         {on(1, paste_into_jumps), Exchange{}, on(0, move_jumps_with_its_break_last), On{1, revert(false)}},
         R"(seq[ "The quick brown foxover" para "the dog" para "jumps " ])", fox_jumps_dog},
        // The paste's last line went on past the dog's paragraph, which then joined the one
        // before: the tail it held goes on past the dog too. The base is a third peer's, as
        // in a file both opened.
        {"a paste undone while the other writer moves its last line last and joins the dog",
         {on(0, paste_into_jumps), Exchange{}, undo_a, on(1, move_the_pastes_last_line_last_and_join_the_dog)},
         R"(seq[ "The quick brown fox" para "jumps " "the dogover" para ])", fox_jumps_dog, true, true},
        {"a pasted line moved last and the dog joined while the other writer undoes the paste",
         {on(1, paste_into_jumps), Exchange{}, On{1, revert(false)}, on(0, move_the_pastes_last_line_last_and_join_the_dog)},
         R"(seq[ "The quick brown fox" para "jumps " "the dogover" para ])", fox_jumps_dog, true, true},
        // The mover saw the Enter's line above the next paragraph: the tail the undo gives back
        // goes where that line stood, at the start of that paragraph. The Enter's break, which
        // both writers deleted, stays deleted.
        {"an Enter undone while the other writer moves its line up and joins it to the next",
         {on(0, break_before_dog), Exchange{}, on(1, move_the_dogs_line_up_and_join_it), undo_a},
         R"(seq[ "The quick brown fox" para "dogjumps over" para "the " ])", fox_jumps_dog},
        {"a line moved up and joined to the next while the other writer undoes the Enter that made it",
         {on(1, break_before_dog), Exchange{}, on(0, move_the_dogs_line_up_and_join_it),
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "dogjumps over" para "the " ])", fox_jumps_dog},
        // The undo put the Enter's break back where its step had found it before deleting it; the
        // join, unaware of the undo, deleted that break too. Nothing of it comes back, and the tail
        // the undo gave back stays in its paragraph, at the top where the other writer moved it.
        {"an Enter undone in a paragraph the other writer moved to the top and then joins its line to, unaware",
         {on(1, move_jumps_to_the_top), on(0, break_before_over), Exchange{}, undo_a,
          on(1, join_the_line_of_over)},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        {"a paragraph moved to the top and the line of its Enter joined back while the other writer, unaware, undoes the Enter",
         {on(0, move_jumps_to_the_top), on(1, break_before_over), Exchange{}, On{1, revert(false)},
          on(0, join_the_line_of_over)},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        // The join deleted the break the other writer's move, unseen, had carried up with its
        // paragraph; a repair brought it back there. The join's undo finds it standing and leaves
        // it, so the paragraphs stay apart as the move has them.
        {"a join undone after the other writer, unaware of it, moved the joined paragraph to the top",
         {on(1, move_jumps_to_the_top), on(0, join_paragraphs), Exchange{}, undo_a},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        {"a paragraph moved to the top while the other writer joins it to the one before and undoes that",
         {on(0, move_jumps_to_the_top), on(1, join_paragraphs), Exchange{}, On{1, revert(false)}},
         R"(seq[ "jumps over" para "The quick brown fox" para "the dog" ])", fox_jumps_dog},
        // The Enter's line held only the paste's first line when the other writer moved it last:
        // the tail the paste's undo gave back into it, unseen by that writer, stays behind when
        // the Enter's undo gives it back.
        {"an Enter and a paste into its tail undone in turn while the other writer moves the Enter's line last between the undos",
         {on(0, break_before_brown), On{0, one_step(paste_two_lines_before_the_shown_brown)}, Exchange{}, undo_a,
          on(1, move_the_line_of_p1_last), undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" para ])", fox_jumps_dog},
        {"the line of an Enter moved last between the other writer's undos of it and of a paste into its tail",
         {on(1, break_before_brown), On{1, one_step(paste_two_lines_before_the_shown_brown)}, Exchange{},
          On{1, revert(false)}, on(0, move_the_line_of_p1_last), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" para ])", fox_jumps_dog},
        {"an Enter undone while the other writer moves its line up",
         {on(0, break_before_dog), Exchange{}, on(1, move_the_dogs_line_up), undo_a},
         R"(seq[ "The quick brown fox" para para "dogjumps over" para "the " ])", fox_jumps_dog},
        {"a line moved up while the other writer undoes the Enter that made it",
         {on(1, break_before_dog), Exchange{}, on(0, move_the_dogs_line_up), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para para "dogjumps over" para "the " ])", fox_jumps_dog},
        // The undo's writer, unaware of the move, forked the text the tail goes to whole: its
        // choice point stands for that text, and the tail goes into the take the fork made no
        // copy for, at the end of the text before the line or at the start of the one after it.
        {"an Enter undone and the paragraph after its moved line forked whole, while the other writer moves the line up",
         {on(0, break_before_dog), Exchange{}, on(1, move_the_dogs_line_up), undo_a, on(0, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para alt{*"dogjumps over" "jumps over"} para para "the " ])", fox_jumps_dog},
        {"a line moved up while the other writer undoes the Enter that made it and forks the paragraph after it whole",
         {on(1, break_before_dog), Exchange{}, on(0, move_the_dogs_line_up), On{1, revert(false)},
          on(1, fork_all_of_jumps_over)},
         R"(seq[ "The quick brown fox" para alt{*"dogjumps over" "jumps over"} para para "the " ])", fox_jumps_dog},
        {"an Enter undone and the first paragraph forked whole, while the other writer moves the Enter's line up after it",
         {on(0, break_before_dog), Exchange{}, on(1, move_the_dogs_line_up_after_the_fox), undo_a,
          on(0, fork_the_whole_fox)},
         R"(seq[ alt{*"The quick brown foxdog" "The quick brown fox"} para para "jumps over" para "the " ])", fox_jumps_dog},
        {"a line moved up after the first paragraph while the other writer undoes the Enter that made it and forks that paragraph whole",
         {on(1, break_before_dog), Exchange{}, on(0, move_the_dogs_line_up_after_the_fox), On{1, revert(false)},
          on(1, fork_the_whole_fox)},
         R"(seq[ alt{*"The quick brown foxdog" "The quick brown fox"} para para "jumps over" para "the " ])", fox_jumps_dog},
        // A repair had put the Enter's line after the text moved last; the mover then moved that
        // text on past the line, so the tail the undo gives back goes where the line stood.
        {"an Enter undone while the other writer moves its first text on past its line again",
         {on(1, move_the_fox_last), on(0, break_before_brown), Exchange{}, on(1, move_the_fox_last), undo_a},
         R"(seq[ para "jumps over" para "the dogbrown fox" "The quick " ])", fox_jumps_dog},
        // The mover carried the pasted-into text last and left the paste's last line leading
        // the seq: the tail the undo gives back leads it, in a text of its own, before the
        // break that stood after that line. The paste's break, carried along, goes with the undo.
        {"a paste undone while the other writer moves the pasted-into paragraph last as a block",
         {on(0, paste_before_brown), Exchange{}, on(1, move_the_fox_last_as_a_block), undo_a},
         R"(seq[ "brown fox" para "jumps over" para "the dog" "The quick " ])", fox_jumps_dog},
        {"a pasted-into paragraph moved last as a block while the other writer undoes the paste",
         {on(1, paste_before_brown), Exchange{}, on(0, move_the_fox_last_as_a_block), On{1, revert(false)}},
         R"(seq[ "brown fox" para "jumps over" para "the dog" "The quick " ])", fox_jumps_dog},
        // The paste's writer, unaware of that move, moved the paragraph with the tail in it down
        // past the next: the tail leads that paragraph's text, before the head it stood above
        // for the mover, wherever the paste's writer put both.
        {"a paste undone and its paragraph moved down while the other writer moves it last as a block",
         {on(0, paste_before_brown), Exchange{}, on(1, move_the_fox_last_as_a_block), undo_a,
          on(0, move_the_fox_past_jumps)},
         R"(seq[ "jumps over" para "brown foxThe quick " para "the dog" ])", fox_jumps_dog},
        {"a pasted-into paragraph moved last as a block while the other writer undoes the paste and moves the paragraph down",
         {on(1, paste_before_brown), Exchange{}, on(0, move_the_fox_last_as_a_block), On{1, revert(false)},
          on(1, move_the_fox_past_jumps)},
         R"(seq[ "jumps over" para "brown foxThe quick " para "the dog" ])", fox_jumps_dog},
        // The paste's writer moved the pasted-into paragraph last, past the paste's second line,
        // and undid the move and then the paste; the other writer, who saw the move and neither
        // undo, typed in both lines: what it typed at the cut goes after the tail it saw above.
        {"a paste moved below its second line and both undone while the other writer types in both lines",
         {On{0, one_step(paste_two_lines_before_brown)}, On{0, one_step(move_the_fox_last_as_a_block)}, Exchange{}, undo_a, undo_a,
          on(1, type_before_the_shown("fox", "X ")), on(1, type_before_the_shown("P1", "Y "))},
         R"(seq[ "The quick brown X foxY " ])"},
        {"typing in both lines of a paste its writer moved below its second line, while that writer undoes the move and the paste",
         {On{1, one_step(paste_two_lines_before_brown)}, On{1, one_step(move_the_fox_last_as_a_block)}, Exchange{}, On{1, revert(false)},
          On{1, revert(false)}, on(0, type_before_the_shown("fox", "X ")), on(0, type_before_the_shown("P1", "Y "))},
         R"(seq[ "The quick brown X foxY " ])"},
        // The move kept the Enter's line and break where it put them: the tail goes back into
        // that line.
        {"an Enter undone while the other writer types and then moves its line up",
         {on(0, break_before_dog), Exchange{}, on(1, type_and_move_the_dogs_line_up), undo_a},
         R"(seq[ "The quick brown fox and the cat" para "dog" para "jumps over" para "the " ])", fox_jumps_dog},
        {"a line moved up after typing while the other writer undoes the Enter that made it",
         {on(1, break_before_dog), Exchange{}, on(0, type_and_move_the_dogs_line_up), On{1, revert(false)}},
         R"(seq[ "The quick brown fox and the cat" para "dog" para "jumps over" para "the " ])", fox_jumps_dog},
        // Both forks took the paragraphs between their starts whole and cut the same text's
        // head; the inner fork's writer typed at its end unaware of the outer one. Its choice
        // point goes into the outer fork's take, before the rest that fork cut.
        {"a fork across ending on words typed unaware of the other writer's fork across around it",
         {on(0, break_before_fox), Exchange{}, on(0, type_ab_after_the),
          on(0, fork_across_from_fox_to_ab), on(1, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "jumps over" para "the Ab" ] seq[ "fox" para "jumps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown " para "fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across around the other writer's, which ends on words typed unaware of it",
         {on(1, break_before_fox), Exchange{}, on(1, type_ab_after_the),
          on(1, fork_across_from_fox_to_ab), on(0, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "jumps over" para "the Ab" ] seq[ "fox" para "jumps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown " para "fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        // The inner fork cut its start off a text the outer one, unaware of the Enter that
        // made it, took whole: its choice point goes after that text, in the outer take.
        {"a fork across from a new paragraph inside the other writer's fork across",
         {on(0, break_before_quick), on(0, type_ab_after_the), on(0, fork_across_from_brown_to_ab),
          on(1, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The " para "quick " alt{*seq[ "brown fox" para "jumps over" para "the Ab" ] seq[ "brown fox" para "jumps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across around the other writer's, from a new paragraph",
         {on(1, break_before_quick), on(1, type_ab_after_the), on(1, fork_across_from_brown_to_ab),
          on(0, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The " para "quick " alt{*seq[ "brown fox" para "jumps over" para "the Ab" ] seq[ "brown fox" para "jumps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        // The inner fork also took a paragraph the outer one never saw.
        {"a fork across over a paragraph split unaware of the other writer's fork across around it",
         {on(0, break_before_fox), Exchange{}, on(0, break_in_jumps), on(0, type_ab_after_the),
          on(0, fork_across_from_fox_to_ab), on(1, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "ju" para "mps over" para "the Ab" ] seq[ "fox" para "ju" para "mps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown " para "fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across around the other writer's, over a paragraph it split unaware",
         {on(1, break_before_fox), Exchange{}, on(1, break_in_jumps), on(1, type_ab_after_the),
          on(1, fork_across_from_fox_to_ab), on(0, fork_across_from_the_start_to_the_lazy)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "ju" para "mps over" para "the Ab" ] seq[ "fox" para "ju" para "mps over" para "the Ab" ]} " lazy" ] seq[ "The quick brown " para "fox" para "jumps over" para "the lazy" ]} " dog" ])",
         fox_jumps_lazy_dog},
        // The outer fork saw the Enter that carried the paragraph's words out of the text the
        // inner one took whole: the inner choice point stays where its writer put it.
        {"a fork across from a text whose words the other writer's Enter carried off before its fork across around it",
         {on(1, paste_into_jumps), on(1, fork_across_from_jumps_to_p2), on(0, break_before_jumps),
          on(0, fork_across_from_quick_to_jumps_shown)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" para "jumps" ] seq[ "quick brown fox" para "" para "jumps" ]} alt{*seq[ "P1" para "P2" ] seq[ "jumps " "P1" para "P2" ]} " " " " "over" para "the lazy dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across around a text whose words the writer's Enter carried off, the other writer forking across from it",
         {on(0, paste_into_jumps), on(0, fork_across_from_jumps_to_p2), on(1, break_before_jumps),
          on(1, fork_across_from_quick_to_jumps_shown)},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "" para "jumps" ] seq[ "quick brown fox" para "" para "jumps" ]} alt{*seq[ "P1" para "P2" ] seq[ "jumps " "P1" para "P2" ]} " " " " "over" para "the lazy dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across of whole paragraphs inside the other writer's fork across",
         {on(0, break_before_fox), Exchange{}, on(0, fork_across_from_fox_to_over),
          on(1, fork_across_from_the_start_to_the)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "jumps over" ] seq[ "fox" para "jumps over" ]} para "the " ] seq[ "The quick brown " para "fox" para "jumps over" para "the " ]} "lazy dog" ])",
         fox_jumps_lazy_dog},
        {"a fork across around the other writer's fork across of whole paragraphs",
         {on(1, break_before_fox), Exchange{}, on(1, fork_across_from_fox_to_over),
          on(0, fork_across_from_the_start_to_the)},
         R"(seq[ alt{*seq[ "The quick brown " para alt{*seq[ "fox" para "jumps over" ] seq[ "fox" para "jumps over" ]} para "the " ] seq[ "The quick brown " para "fox" para "jumps over" para "the " ]} "lazy dog" ])",
         fox_jumps_lazy_dog},
        // The undo gives the dog back to the move the other writer made unaware of the undone
        // one, whether that move won the dog before the undo (typed first, it sorts later) or
        // lost it.
        {"words typed before jumps and the dog moved before it while the other writer joins them, moves them to the top and undoes that",
         {on(1, join_the_dog), on(0, type_before_jumps), on(0, move_the_dog_before_jumps),
          on(1, move_jumps_and_the_joined_dog_to_the_top), Exchange{}, On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "the dog" para "Z jumps over" ])", fox_jumps_dog},
        {"the dog joined to jumps, both moved to the top and back, while the other writer types before jumps and moves the dog before it",
         {on(0, join_the_dog), on(1, type_before_jumps), on(1, move_the_dog_before_jumps),
          on(0, move_jumps_and_the_joined_dog_to_the_top), Exchange{}, undo_a, undo_a},
         R"(seq[ "The quick brown fox" para "the dog" para "Z jumps over" ])", fox_jumps_dog},
        {"the dog moved before jumps while the other writer joins them, moves them to the top and undoes that",
         {on(1, join_the_dog), on(0, move_the_dog_before_jumps), on(1, move_jumps_and_the_joined_dog_to_the_top),
          Exchange{}, On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        {"the dog joined to jumps, both moved to the top and back, while the other writer moves the dog before it",
         {on(0, join_the_dog), on(1, move_the_dog_before_jumps), on(0, move_jumps_and_the_joined_dog_to_the_top),
          Exchange{}, undo_a, undo_a},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps over" ])", fox_jumps_dog},
        // The block move put jumps, which a choice point ends, right before the break the join
        // unaware of it deleted: that break comes back behind the choice point.
        {"jumps ending in a choice point moved before the cat while the other writer joins the cat to the dog",
         {on(0, fork_over), Exchange{}, on(0, move_jumps_and_its_choice_point_before_the_cat), on(1, join_the_cat)},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps " alt{"over" *"over"} para "the cat" ])",
         fox_jumps_dog_cat},
        {"the cat joined to the dog while the other writer moves jumps, ending in a choice point, before the cat",
         {on(1, fork_over), Exchange{}, on(1, move_jumps_and_its_choice_point_before_the_cat), on(0, join_the_cat)},
         R"(seq[ "The quick brown fox" para "the dog" para "jumps " alt{"over" *"over"} para "the cat" ])",
         fox_jumps_dog_cat},
        // The undo of the move of the cat before the dog, unaware of the other writer's move of
        // the cat before jumps, puts the cat back at that move's key: that move still stands for
        // where the cat lies, and the break the join of jumps deleted comes back behind the cat.
        {"jumps joined to the fox and the cat moved before the dog and back while the other writer moves the cat before jumps",
         {on(0, join_paragraphs), on(0, move_the_cat_before_the_dog), undo_a, on(1, move_the_cat_before_jumps)},
         R"(seq[ "The quick brown fox" para "the cat" para "jumps over" para "the dog" ])", fox_jumps_dog_cat},
        {"the cat moved before jumps while the other writer joins jumps to the fox and moves the cat before the dog and back",
         {on(1, join_paragraphs), on(1, move_the_cat_before_the_dog), On{1, revert(false)},
          on(0, move_the_cat_before_jumps)},
         R"(seq[ "The quick brown fox" para "the cat" para "jumps over" para "the dog" ])", fox_jumps_dog_cat},
        // One writer pastes a paragraph into a text and moves the text to the top, then forks a
        // word in it; the other, unaware of the move and the word fork, forks across from the
        // text to the pasted paragraph. The word fork's nodes follow the text into the take,
        // before the pasted paragraph they lay before; the undo of the fork across puts them back
        // with the text, in their order, the word still forked.
        {"a word forked in a text moved to the top while the other writer forks across it and a pasted paragraph",
         {on(1, paste_before_dog), on(0, break_before_jumps_at_its_start), Exchange{},
          on(0, fork_across_from_the_lazy_to_p2), on(1, move_the_lazy_to_the_top), on(1, fork_lazy)},
         R"(seq[ alt{*seq[ "the " alt{"lazy" *"lazy"} " " "P1" para "P2" ] seq[ "the lazy " "P1" para "P2" ]} "The quick brown fox" para "" para "jumps over" para " " "dog" ])", fox_jumps_lazy_dog},
        {"a fork across a text and a pasted paragraph while the other writer moves the text to the top and forks a word in it",
         {on(0, paste_before_dog), on(1, break_before_jumps_at_its_start), Exchange{},
          on(1, fork_across_from_the_lazy_to_p2), on(0, move_the_lazy_to_the_top), on(0, fork_lazy)},
         R"(seq[ alt{*seq[ "the " alt{"lazy" *"lazy"} " " "P1" para "P2" ] seq[ "the lazy " "P1" para "P2" ]} "The quick brown fox" para "" para "jumps over" para " " "dog" ])", fox_jumps_lazy_dog},
        {"a word forked in a text moved to the top while the other writer forks across it and a pasted paragraph, then undoes that",
         {on(1, paste_before_dog), on(0, break_before_jumps_at_its_start), Exchange{},
          on(0, fork_across_from_the_lazy_to_p2), on(1, move_the_lazy_to_the_top), on(1, fork_lazy),
          Exchange{}, undo_a},
         R"(seq[ "the " alt{"lazy" *"lazy"} " " "The quick brown fox" para "" para "jumps over" para "P1" para "P2 " "dog" ])", fox_jumps_lazy_dog},
        {"a fork across a text and a pasted paragraph, undone after the other writer moved the text to the top and forked a word in it",
         {on(0, paste_before_dog), on(1, break_before_jumps_at_its_start), Exchange{},
          on(1, fork_across_from_the_lazy_to_p2), on(0, move_the_lazy_to_the_top), on(0, fork_lazy),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "the " alt{"lazy" *"lazy"} " " "The quick brown fox" para "" para "jumps over" para "P1" para "P2 " "dog" ])", fox_jumps_lazy_dog},
        {"all of a paragraph's text forked inside the other writer's fork across the whole document",
         {on(0, fork_all_of_jumps_over), on(1, fork_across_all_of_the_lazy_dog)},
         R"(seq[ alt{*seq[ "The quick brown fox" para alt{*"jumps over" "jumps over"} para "the lazy dog" ] seq[ "The quick brown fox" para "jumps over" para "the lazy dog" ]} ])",
         fox_jumps_lazy_dog},
        {"a fork across the whole document around the other writer's fork of all of a paragraph's text",
         {on(1, fork_all_of_jumps_over), on(0, fork_across_all_of_the_lazy_dog)},
         R"(seq[ alt{*seq[ "The quick brown fox" para alt{*"jumps over" "jumps over"} para "the lazy dog" ] seq[ "The quick brown fox" para "jumps over" para "the lazy dog" ]} ])",
         fox_jumps_lazy_dog},
        // The other writer's Enter cut the same tail from nearer the start; its paste then cut
        // the tail's copy right before "over" and moved what stayed before the cut away.
        {"an Enter before a word while the other writer splits earlier, pastes lines before the word and moves the split paragraph up",
         {on(0, break_before_over), on(1, break_before_ps_paste_before_over_and_move_it_up)},
         R"(seq[ "The quick brown fox" para "ps P1" para "jum" para "P2 " para "over" ])", fox_jumps},
        {"a split paragraph, lines pasted before its last word and the paragraph moved up, while the other writer presses Enter before that word",
         {on(1, break_before_over), on(0, break_before_ps_paste_before_over_and_move_it_up)},
         R"(seq[ "The quick brown fox" para "ps P1" para "jum" para "P2 " para "over" ])", fox_jumps},
        // The fork took the paragraph whole, past the move it had not seen; the undo of that
        // move, made once the fork had come, leaves the paragraph in the fork's take.
        {"a paragraph moved last and back after the other writer's fork across took it and showed the copy",
         {on(0, move_jumps_with_its_break_last), on(1, fork_across_from_fox_to_the), Exchange{},
          on(1, show_the_other_take), undo_a},
         R"(seq[ "The quick brown " alt{seq[ "fox" para "jumps over" para "the" ] *seq[ "fox" para "jumps over" para "the" ]} " dog" ])", fox_jumps_dog},
        {"a fork across over a paragraph the other writer moves last, the copy shown, the move undone",
         {on(1, move_jumps_with_its_break_last), on(0, fork_across_from_fox_to_the), Exchange{},
          on(0, show_the_other_take), On{1, revert(false)}},
         R"(seq[ "The quick brown " alt{seq[ "fox" para "jumps over" para "the" ] *seq[ "fox" para "jumps over" para "the" ]} " dog" ])", fox_jumps_dog},
        // The fork across took the head of "jumps over" up to inside the tail the paste cut
        // there, as many characters as the tail: the tail keeps what both took, whatever the
        // ids, so the paste's last line stays before the words it cut off.
        {"a paste inside the head of a paragraph the other writer forks across to, ending inside the paste's tail",
         {on(0, paste_after_ju), on(1, fork_across_to_ov)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "juP1" ] seq[ "brown fox" para "ju" ]} "" para "P2 mps over" ])", fox_jumps},
        {"a fork across to inside the tail of a paste the other writer makes in that paragraph",
         {on(1, paste_after_ju), on(0, fork_across_to_ov)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "juP1" ] seq[ "brown fox" para "ju" ]} "" para "P2 mps over" ])", fox_jumps},
        // The undo puts the take's nodes back and drops the take, with what the other writer's
        // fork made in it: that goes with the text it was cut from.
        {"a word forked in a take whose fork across the other writer undoes",
         {on(1, fork_across_everything), Exchange{}, On{1, revert(false)}, on(0, fork_fox)},
         R"(seq[ "The quick brown " alt{"fox" *"fox"} para "jumps over" ])", fox_jumps},
        {"a fork across undone while the other writer forks a word in its take",
         {on(0, fork_across_everything), Exchange{}, undo_a, on(1, fork_fox)},
         R"(seq[ "The quick brown " alt{"fox" *"fox"} para "jumps over" ])", fox_jumps},
        {"a fork across inside a take whose fork across the other writer undoes",
         {on(1, fork_across_everything), Exchange{}, On{1, revert(false)}, on(0, fork_across_from_brown)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a fork across undone while the other writer forks across inside its take",
         {on(0, fork_across_everything), Exchange{}, undo_a, on(1, fork_across_from_brown)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])", fox_jumps},
        // The Enter's undo gives the paste's copies back to the second line: they stand for
        // what the paste took, which the paste's undo, unaware of them, gave back to the first.
        {"the second line of a paste broken at its start and the break undone, while the other writer undoes the paste",
         {on(1, paste_two_lines_before_brown), Exchange{}, on(0, break_before_p2_shown), undo_a,
          On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        {"a paste undone while the other writer breaks its second line at its start and undoes that",
         {on(0, paste_two_lines_before_brown), Exchange{}, on(1, break_before_p2_shown),
          On{1, revert(false)}, undo_a, undo_a},
         R"(seq[ "The quick brown fox" ])"},
        {"an Enter undone while the other writer, unaware of the undo, presses Enter in its tail and undoes that",
         {on(1, break_before_brown), Exchange{}, On{1, revert(false)}, on(0, break_before_fox_shown),
          undo_a},
         R"(seq[ "The quick brown fox" ])"},
        // The second undo gives back anew what the redo took again of what the first gave back:
        // that stands for the text the Enter took, of which the fork took its head.
        {"an Enter at the start of a text undone, redone and undone while the other writer forks its first word",
         {on(1, break_before_the), On{1, revert(false)}, On{1, revert(true)}, On{1, revert(false)},
          on(0, fork_the)},
         R"(seq[ alt{"The" *"The"} " quick brown fox" ])"},
        {"a word forked while the other writer presses Enter at the start of its text, undoes, redoes and undoes that",
         {on(0, break_before_the), undo_a, On{0, revert(true)}, undo_a, on(1, fork_the)},
         R"(seq[ alt{"The" *"The"} " quick brown fox" ])"},
        // The second redo takes again what the second undo gave back for the first redo's copies
        // of what the first undo gave back: the fork keeps the head against all of them.
        {"an Enter at the start of a text undone and redone twice while the other writer forks its first word",
         {on(1, break_before_the), On{1, revert(false)}, On{1, revert(true)}, On{1, revert(false)},
          On{1, revert(true)}, on(0, fork_the)},
         R"(seq[ alt{"The" *"The"} "" para " quick brown fox" ])"},
        {"a word forked while the other writer presses Enter at the start of its text, undoes and redoes that twice",
         {on(0, break_before_the), undo_a, On{0, revert(true)}, undo_a, On{0, revert(true)},
          on(1, fork_the)},
         R"(seq[ alt{"The" *"The"} "" para " quick brown fox" ])"},
        // The fork took what the first undo gave back; the first redo took it too, and what the
        // second redo takes stands for that redo's copies.
        {"an Enter at the start of a text undone, then redone and undone and redone after the other writer saw the undo and forks its first word",
         {on(1, break_before_the), On{1, revert(false)}, Exchange{}, On{1, revert(true)},
          On{1, revert(false)}, On{1, revert(true)}, on(0, fork_the)},
         R"(seq[ alt{"The" *"The"} "" para " quick brown fox" ])"},
        {"a word forked after the other writer's undone Enter at the start of its text, which that writer redoes, undoes and redoes",
         {on(0, break_before_the), undo_a, Exchange{}, On{0, revert(true)}, undo_a,
          On{0, revert(true)}, on(1, fork_the)},
         R"(seq[ alt{"The" *"The"} "" para " quick brown fox" ])"},
        {"an Enter in the tail of the other writer's Enter, undone unaware of the undo of that",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, break_before_fox_shown),
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        // The move put the dog's paragraph right before "jumps over", inside the stretch the fork
        // across took: it goes into the take before the head's copy, not in front of the fork.
        {"the last paragraph moved before the second while the other writer forks across from the start into the second",
         {on(0, move_the_dog_before_jumps), on(1, fork_across_from_the_start)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "the dog" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        {"a fork across from the start into the second paragraph while the other writer moves the last one before it",
         {on(1, move_the_dog_before_jumps), on(0, fork_across_from_the_start)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "the dog" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        {"the last paragraph moved before the second while the other writer forks across into the second and shows the copy",
         {on(0, move_the_dog_before_jumps), on(1, fork_across_from_the_start), on(1, show_the_other_take)},
         R"(seq[ alt{seq[ "The quick brown fox" para "the dog" para "jumps" ] *seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        {"a fork across into the second paragraph, the copy shown, while the other writer moves the last one before it",
         {on(1, move_the_dog_before_jumps), on(0, fork_across_from_the_start), on(0, show_the_other_take)},
         R"(seq[ alt{seq[ "The quick brown fox" para "the dog" para "jumps" ] *seq[ "The quick brown fox" para "jumps" ]} " over" ])", fox_jumps_dog},
        // Both forks cut the second text's head, and the outer one keeps the fewer characters
        // it took: its head goes into the inner fork's take, before the inner head's copy.
        {"a fork across from the first word of the other writer's crossing fork across, ending before its end",
         {on(0, fork_across_from_quick), on(1, fork_across_to_ov)},
         R"(seq[ "The " alt{*seq[ "quick " alt{*seq[ "brown fox" para "jumps" " ov" ] seq[ "brown fox" para "jumps ov" ]} ] seq[ "quick brown fox" para "jumps" ]} "er" ])",
         fox_jumps},
        {"a fork across from inside the other writer's crossing fork across to past its end",
         {on(1, fork_across_from_quick), on(0, fork_across_to_ov)},
         R"(seq[ "The " alt{*seq[ "quick " alt{*seq[ "brown fox" para "jumps" " ov" ] seq[ "brown fox" para "jumps ov" ]} ] seq[ "quick brown fox" para "jumps" ]} "er" ])",
         fox_jumps},
        // The word fork keeps "brown" against the paste's tail, which the paster's fork cut a
        // bare take from: the word's choice point goes after that one, not into its take.
        {"lines pasted at the start and a fork of two words in the tail while the other writer forks the second word",
         {on(0, paste_two_lines_at_the_start), on(0, fork_quick_brown_shown), on(1, fork_brown)},
         R"(seq[ "Pasted line" para "P2 The " alt{"quick " *"quick "} alt{"brown" *"brown"} " fox" "" ])"},
        {"a word forked while the other writer pastes lines at the start and forks it and the word before",
         {on(1, paste_two_lines_at_the_start), on(1, fork_quick_brown_shown), on(0, fork_brown)},
         R"(seq[ "Pasted line" para "P2 The " alt{"quick " *"quick "} alt{"brown" *"brown"} " fox" "" ])"},
        // The forks cross: the first took the first text whole and cut the head of the second,
        // which the other took whole into its take, inside the first one's. The head goes there,
        // before the rest of its text.
        {"a fork across from the start to a word the other writer's crossing fork across takes whole",
         {on(0, fork_across_from_the_start), on(1, fork_across_from_fox_to_over)},
         R"(seq[ alt{*seq[ "The quick brown " alt{*seq[ "fox" para "jumps" " over" ] seq[ "fox" para "jumps over" ]} ] seq[ "The quick brown fox" para "jumps" ]} ])",
         fox_jumps},
        {"a fork across whole to the end, crossing the other writer's fork across from the start",
         {on(1, fork_across_from_the_start), on(0, fork_across_from_fox_to_over)},
         R"(seq[ alt{*seq[ "The quick brown " alt{*seq[ "fox" para "jumps" " over" ] seq[ "fox" para "jumps over" ]} ] seq[ "The quick brown fox" para "jumps" ]} ])",
         fox_jumps},
        // The Enter's undo gave "fox" back; the paste, unaware of the other writer's Enter,
        // took it with its tail, and that Enter, unaware of the undo, took the original "fox"
        // with "brown": the given-back "fox" goes with "brown" as the original would.
        {"an Enter undone and lines pasted before its head's second word, while the other writer presses Enter before the third",
         {on(0, break_before_fox), undo_a, on(0, paste_two_lines_before_quick), on(1, break_before_brown)},
         R"(seq[ "The P1" para "P2 quick " para "brown fox" ])"},
        {"an Enter before the third word while the other writer presses Enter before the fourth, undoes and pastes lines before the second",
         {on(1, break_before_fox), On{1, revert(false)}, on(1, paste_two_lines_before_quick), on(0, break_before_brown)},
         R"(seq[ "The P1" para "P2 quick " para "brown fox" ])"},
        {"a word typed at the end and lines pasted before the second word, while the other writer presses Enter before the third",
         {on(0, type_x_at_the_end), on(0, paste_two_lines_before_quick), on(1, break_before_brown)},
         R"(seq[ "The P1" para "P2 quick " para "brown fox X" ])"},
        {"an Enter before the third word while the other writer types a word at the end and pastes lines before the second",
         {on(1, type_x_at_the_end), on(1, paste_two_lines_before_quick), on(0, break_before_brown)},
         R"(seq[ "The P1" para "P2 quick " para "brown fox X" ])"},
        // The undone Enter gave its tail back: what was typed past it goes nowhere else.
        {"an Enter undone while the other writer types a word at the end and presses Enter before the second word",
         {on(1, break_before_fox), On{1, revert(false)}, on(0, type_x_at_the_end), on(0, break_before_quick)},
         R"(seq[ "The " para "quick brown fox X" ])"},
        {"a word typed at the end and an Enter before the second word while the other writer presses Enter before the fourth and undoes it",
         {on(0, break_before_fox), undo_a, on(1, type_x_at_the_end), on(1, break_before_quick)},
         R"(seq[ "The " para "quick brown fox X" ])"},
        // The undo gave "jumps" back at the start of its text, where the fork across, unaware
        // of both, took the original: it takes the given-back word as it would the original.
        {"a word forked at the start of a paragraph and the fork undone, while the other writer forks across into that paragraph past it",
         {on(1, fork_jumps), On{1, revert(false)}, on(0, fork_across_to_ov)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps ov" ] seq[ "brown fox" para "jumps ov" ]} "er" ])", fox_jumps},
        {"a fork across into a paragraph past its first word while the other writer forks that word and undoes the fork",
         {on(0, fork_jumps), undo_a, on(1, fork_across_to_ov)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps ov" ] seq[ "brown fox" para "jumps ov" ]} "er" ])", fox_jumps},
        // The first line typed before "fox", carried into the paste's tail by its repair, lies
        // before the copy the fork took on: it stays before the choice point, as it would
        // before a fork of "fox" in the text it was typed in.
        {"lines pasted before the second word and the last word of the tail forked, while the other writer pastes lines before that word",
         {on(0, paste_two_lines_before_quick), on(0, fork_fox_shown), on(1, paste_two_lines_before_fox_shown)},
         R"(seq[ "The P1" para "P2 quick brown Q1" para "Q2 fox" alt{"" *""} ])"},
        {"lines pasted before the last word while the other writer pastes lines before the second and forks the last word of their tail",
         {on(1, paste_two_lines_before_quick), on(1, fork_fox_shown), on(0, paste_two_lines_before_fox_shown)},
         R"(seq[ "The P1" para "P2 quick brown Q1" para "Q2 fox" alt{"" *""} ])"},
        {"a paragraph's last word forked while the other writer presses Enter before it and moves the head below the dog",
         {on(0, fork_over), on(1, break_before_over_and_move_the_head_down)},
         R"(seq[ "The quick brown fox" para "over" para "jumps " alt{"" *""} para "the dog" ])", fox_jumps_dog},
        {"Enter before a paragraph's last word and the head moved below the dog while the other writer forks the word",
         {on(1, fork_over), on(0, break_before_over_and_move_the_head_down)},
         R"(seq[ "The quick brown fox" para "" alt{"over" *"over"} para "jumps " para "the dog" ])", fox_jumps_dog},
        {"a text forked whole while the other writer moves the paragraph after it to the top",
         {on(0, fork_the_whole_fox), on(1, move_jumps_to_the_top)},
         R"(seq[ "jumps over" para alt{*"The quick brown fox" "The quick brown fox"} ])", fox_jumps},
        {"the paragraph after a text moved to the top while the other writer forks that text whole",
         {on(1, fork_the_whole_fox), on(0, move_jumps_to_the_top)},
         R"(seq[ "jumps over" para alt{*"The quick brown fox" "The quick brown fox"} ])", fox_jumps},
        {"a text forked whole while the other writer moves the text after it before it",
         {on(0, fork_the_whole_fox), on(1, move_jumps_before_the_fox)},
         R"(seq[ "jumps over" alt{*"The quick brown fox" "The quick brown fox"} para ])", fox_jumps},
        {"a text after another moved before it while the other writer forks that one whole",
         {on(1, fork_the_whole_fox), on(0, move_jumps_before_the_fox)},
         R"(seq[ "jumps over" alt{*"The quick brown fox" "The quick brown fox"} para ])", fox_jumps},
        {"a text's first word forked and forked again while the other writer moves the text last",
         {on(0, fork_the_twice), on(1, move_the_fox_last)},
         R"(seq[ para "jumps over" alt{"The" *seq[ alt{*"The" "The"} ]} " quick brown fox" ])", fox_jumps},
        {"a text moved last while the other writer forks its first word and forks it again",
         {on(1, fork_the_twice), on(0, move_the_fox_last)},
         R"(seq[ para "jumps over" alt{"The" *seq[ alt{*"The" "The"} ]} " quick brown fox" ])", fox_jumps},
        // The tree keeps the text in one writer's choice point; the other's takes join it.
        // Which writer forks first makes no odds: neither sees the other's fork.
        {"a text forked whole by both writers at once",
         {on(0, fork_the_whole_fox), on(1, fork_the_whole_fox)},
         R"(seq[ alt{*"The quick brown fox" "The quick brown fox" "The quick brown fox"} ])"},
        // Each wraps the take in a seq of its own before forking it.
        {"a word forked, then the take forked again by both writers at once",
         {on(0, fork_fox), Exchange{}, on(0, fork_fox_shown), on(1, fork_fox_shown)},
         R"(seq[ "The quick brown " alt{"fox" *seq[ alt{*"fox" "fox" "fox"} ]} ])"},
        {"the other writer's forked word, its take forked again by both writers at once",
         {on(1, fork_fox), Exchange{}, on(1, fork_fox_shown), on(0, fork_fox_shown)},
         R"(seq[ "The quick brown " alt{"fox" *seq[ alt{*"fox" "fox" "fox"} ]} ])"},
        // The fork across, made after the cut and aware of it, carried the head the cut left on
        // into its take: what the cut's undo gives back follows that head there.
        {"an Enter undone after the other writer forked across from before it",
         {on(1, break_before_brown), Exchange{}, on(0, fork_across_from_quick), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps" ] seq[ "quick " para "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across from before the other writer's Enter, which that writer undoes",
         {on(0, break_before_brown), Exchange{}, on(1, fork_across_from_quick), Exchange{}, undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps" ] seq[ "quick " para "brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a word fork undone after the other writer forked across from before it",
         {on(1, fork_brown), Exchange{}, on(0, fork_across_from_quick), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps" ] seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across from before the other writer's word fork, which that writer undoes",
         {on(0, fork_brown), Exchange{}, on(1, fork_across_from_quick), Exchange{}, undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps" ] seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a word fork undone after the other writer forked across from before it and showed the copy",
         {on(1, fork_brown), Exchange{}, on(0, fork_across_from_quick), Exchange{},
          on(0, show_the_other_take), On{1, revert(false)}},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "jumps" ] *seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across from before the other writer's word fork, the copy shown, the word fork undone",
         {on(0, fork_brown), Exchange{}, on(1, fork_across_from_quick), Exchange{},
          on(1, show_the_other_take), undo_a},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "jumps" ] *seq[ "quick " alt{"brown" *"brown"} " fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The fork of the whole second paragraph's text, unaware of the other writer's word
        // fork in it, goes into the fork across's take where that text lies, holding it; what
        // the word fork cut off stays after it.
        {"a paragraph's text forked whole while the other writer forks a word in it and then across all of it",
         {on(1, fork_ov), on(0, fork_all_of_jumps_over), on(1, fork_across_everything_shown)},
         R"(seq[ alt{*seq[ "The quick brown fox" para alt{*"jumps " "jumps over"} alt{"ov" *"ov"} "er" ] seq[ "The quick brown fox" para "jumps " alt{"ov" *"ov"} "er" ]} ])",
         fox_jumps},
        {"a word forked in a paragraph and then all forked across while the other writer forks the paragraph's text whole",
         {on(0, fork_ov), on(1, fork_all_of_jumps_over), on(0, fork_across_everything_shown)},
         R"(seq[ alt{*seq[ "The quick brown fox" para alt{*"jumps " "jumps over"} alt{"ov" *"ov"} "er" ] seq[ "The quick brown fox" para "jumps " alt{"ov" *"ov"} "er" ]} ])",
         fox_jumps},
        // The other writer, unaware of the undo, typed at the start of the tail and cut the
        // rest off after it: what it typed stays out of its own cut, so the undo's carry takes it
        // to the text the tail came back to.
        {"an Enter undone while the other writer, unaware, types at the start of its tail and presses Enter after that",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, type_at_word("brown", 0, "Q1")),
          on(1, break_before_brown_shown)},
         R"(seq[ "The quick Q1" para "brown fox" ])"},
        {"an Enter undone while the other writer, unaware, pastes two lines at the start of its tail",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, paste_two_lines_before_brown_shown)},
         R"(seq[ "The quick Q1" para "Q2 brown fox" ])"},
        {"an Enter at the start of a text undone while the other writer, unaware, pastes two lines there",
         {on(0, break_before_the), Exchange{}, undo_a, on(1, paste_two_lines_before_the_shown)},
         R"(seq[ "Q1" para "Q2 The quick brown fox" ])"},
        // The undo gave the tail's words back to the first text: the fork's copy of them goes,
        // as the words left the take the fork kept.
        {"an Enter undone while the other writer, unaware, forks the text it made whole and shows the copy",
         {on(0, break_before_fox), Exchange{}, on(1, fork_fox_shown), undo_a, on(1, show_the_other_take)},
         R"(seq[ "The quick brown fox" alt{"" *""} ])"},
        {"a text forked whole, the copy shown, while the other writer undoes the Enter that made it",
         {on(1, break_before_fox), Exchange{}, on(0, fork_fox_shown), On{1, revert(false)},
          on(0, show_the_other_take)},
         R"(seq[ "The quick brown fox" alt{"" *""} ])"},
        // The join left the two texts side by side, and both cuts put their runs in the one gap
        // between them: the paste's tail follows its text, the fork's head comes right before its own.
        {"a paragraph joined to the one before and its head forked while the other writer pastes into that one",
         {on(0, enter_jumps_over_and_the_dog), Exchange{}, on(0, join_the_dog_shown_and_fork_its_the),
          on(1, paste_two_lines_before_over_shown)},
         R"(seq[ "The quick brown fox" para "jumps P1" para "P2 over" alt{"the" *"the"} " dog" ])"},
        // Both cut the same tail, and one's copies of it stay: the other's run holds what its
        // writer put before the tail, and goes before the run that holds the tail.
        {"two lines pasted where the other writer presses Enter",
         {on(0, break_before_brown), on(1, paste_two_lines_before_brown_shown)},
         R"(seq[ "The quick Q1" para "" para "Q2 brown fox" ])"},
        {"Enter pressed where the other writer pastes two lines",
         {on(1, break_before_brown), on(0, paste_two_lines_before_brown_shown)},
         R"(seq[ "The quick Q1" para "Q2 " para "brown fox" ])"},
        // The second paste cut in the first one's line, which the Enter, unaware of both, took
        // with the text it cut: the second paste's lines follow that line there.
        {"two lines pasted into two pasted before, while the other writer presses Enter before both and after",
         {on(1, break_before_quick), On{0, one_step(paste_two_lines_at(10, "P1", "P2 "))},
          On{0, one_step(paste_two_lines_at(10, "Q1", "Q2 "))}, on(1, break_before_fox_shown)},
         R"(seq[ "The " para "quick Q1" para "Q2 P1" para "P2 brown fox" para "" ])"},
        {"Enter pressed before and after where the other writer pastes two lines into two it pasted",
         {on(0, break_before_quick), On{1, one_step(paste_two_lines_at(10, "P1", "P2 "))},
          On{1, one_step(paste_two_lines_at(10, "Q1", "Q2 "))}, on(0, break_before_fox_shown)},
         R"(seq[ "The " para "quick Q1" para "Q2 P1" para "P2 brown fox" para "" ])"},
        // The undo gave the paste's tail back after what the other writer, unaware, typed in
        // the pasted line: the redo takes the tail again without that typing.
        {"a paste undone and redone while the other writer types in its first line",
         {On{0, one_step(paste_two_lines_at(10, "P1 P2", "P3 "))}, Exchange{},
          on(1, type_at_word("P2", 0, "Q1 ")), undo_a, On{0, revert(true)}},
         R"(seq[ "The quick P1 P2Q1 " para "P3 brown fox" ])"},
        {"a paste undone and redone while the other writer pastes into its first line",
         {On{0, one_step(paste_two_lines_at(10, "P1 P2", "P3 "))}, Exchange{},
          On{1, one_step(paste_two_lines_before_shown("P2"))}, undo_a, On{0, revert(true)}},
         R"(seq[ "The quick P1 P2Q1 " para "Q2 " para "P3 brown fox" ])"},
        {"two lines pasted into the first line of the other writer's paste, which it undoes and redoes",
         {On{1, one_step(paste_two_lines_at(10, "P1 P2", "P3 "))}, Exchange{},
          On{0, one_step(paste_two_lines_before_shown("P2"))}, On{1, revert(false)}, On{1, revert(true)}},
         R"(seq[ "The quick P1 P2Q1 " para "Q2 " para "P3 brown fox" ])"},
        // The redo took the tail again out of the text the fork, unaware of the redo, had
        // carried into its take: the nodes it remade follow that text there.
        {"a paste undone, then redone unaware of the other writer's fork across from before it into the next paragraph",
         {On{0, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{}, undo_a, Exchange{},
          on(1, fork_across_from_quick), On{0, revert(true)}},
         R"(seq[ "The " alt{*seq[ "quick P1" para "P2 brown fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a fork across from before the other writer's undone paste into the next paragraph, unaware of its redo",
         {On{1, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{}, On{1, revert(false)}, Exchange{},
          on(0, fork_across_from_quick), On{1, revert(true)}},
         R"(seq[ "The " alt{*seq[ "quick P1" para "P2 brown fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        // The other writer's fork cut the first text after where the undone fork began, so its
        // choice point followed that text into the undone fork's take: it comes back out with
        // the text, its takes holding the words the undo gives back.
        {"a fork across from a text's start undone after the other writer forked across from inside that text on past its end",
         {on(1, fork_across_from_quick_to_the_end), on(0, fork_across_from_the_start), Exchange{}, undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" ] seq[ "quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a fork across from inside a text on past the other writer's, which that writer undoes",
         {on(0, fork_across_from_quick_to_the_end), on(1, fork_across_from_the_start), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" ] seq[ "quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"two lines pasted into a paragraph while the other writer joins the next one to it and forks its head",
         {on(1, enter_jumps_over_and_the_dog), Exchange{}, on(1, join_the_dog_shown_and_fork_its_the),
          on(0, paste_two_lines_before_over_shown)},
         R"(seq[ "The quick brown fox" para "jumps P1" para "P2 over" alt{"the" *"the"} " dog" ])"},
        // The dog's paragraph went right before the break that the join, unaware of it, deleted
        // to run the fox into jumps: that break comes back where the dog's mover saw it, so the
        // dog keeps its own paragraph rather than running into the joined one before the fox.
        {"a paragraph moved below the next and joined to it while the other writer moves the last one up",
         {on(0, move_the_fox_below_jumps_and_join_them), on(1, move_the_dog_with_its_break_up)},
         R"(seq[ para "the dog" para "jumps over" "The quick brown fox" ])", fox_jumps_dog},
        {"the last paragraph moved up while the other writer moves the first below the next and joins them",
         {on(1, move_the_fox_below_jumps_and_join_them), on(0, move_the_dog_with_its_break_up)},
         R"(seq[ para "the dog" para "jumps over" "The quick brown fox" ])", fox_jumps_dog},
        {"a paragraph moved below the next and all three joined while the other writer moves the last one up",
         {on(0, move_the_fox_below_jumps_and_join_all_three), on(1, move_the_dog_with_its_break_up)},
         R"(seq[ para "the dog" para "jumps over" "The quick brown fox" ])", fox_jumps_dog},
        {"the last paragraph moved up while the other writer moves the first below the next and joins all three",
         {on(1, move_the_fox_below_jumps_and_join_all_three), on(0, move_the_dog_with_its_break_up)},
         R"(seq[ para "the dog" para "jumps over" "The quick brown fox" ])", fox_jumps_dog},
        // The redo remade the Enter's paragraph beside the text it cut, which the fork had taken
        // into its take: the remade paragraph follows the text there, before the fork's head.
        {"an Enter undone and redone while the other writer, unaware, forks across from the start to the head of the next paragraph",
         {on(0, break_before_over), undo_a, On{0, revert(true)}, on(1, fork_across_the_start_to_the)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps " para "over" para "the" ] seq[ "The quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across from the start to the head of the next paragraph while the other writer, unaware, presses Enter, undoes and redoes it",
         {on(1, break_before_over), On{1, revert(false)}, On{1, revert(true)}, on(0, fork_across_the_start_to_the)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps " para "over" para "the" ] seq[ "The quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        // The fork from the start carried the word fork whole into its take, before its head
        // " lazy": both go into the take of the fork from quick, which took the same paragraph on
        // to old, unaware of either.
        {"a fork across from quick to old while the other writer forks the and then across from the start to lazy",
         {on(0, fork_across_quick_to_old), on(1, fork_the_then_across_from_the_start_to_lazy)},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" " old" ] seq[ "quick brown fox" para "jumps over" para "the lazy old" ]} ] seq[ "The quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" ]} " dog" ])", fox_jumps_the_lazy_old_dog},
        {"a fork across from quick to old while the other writer forks the and then across from the start to lazy, the writers swapped",
         {on(1, fork_across_quick_to_old), on(0, fork_the_then_across_from_the_start_to_lazy)},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" " old" ] seq[ "quick brown fox" para "jumps over" para "the lazy old" ]} ] seq[ "The quick brown fox" para "jumps over" para alt{"the" *"the"} " lazy" ]} " dog" ])", fox_jumps_the_lazy_old_dog},
        // The undo gave "the dog" back to the paragraph's text, unaware of the fork, whose choice
        // point stays in front of it. The other take loses its copy all the same, as it did
        // before: a fault of its own.
        {"an Enter before the dog undone while the other writer, who had it, forks the",
         {on(0, break_before_the_dog), Exchange{}, on(1, fork_shown("the", 0, 3)), undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para alt{"" *"the"} " dog" ])", fox_jumps_dog},
        {"an Enter before the dog undone while the other writer, who had it, forks the, the writers swapped",
         {on(1, break_before_the_dog), Exchange{}, on(0, fork_shown("the", 0, 3)), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para alt{"" *"the"} " dog" ])", fox_jumps_dog},
        // Both writers carried the break before jumps along, one with jumps to the end, the other
        // with the fox below jumps; the second's move of it stands and jumps runs into the fox:
        // the break comes back right before jumps.
        {"two paragraphs moved to the end and to the top while the other writer moves the first below the middle one",
         {on(0, move_jumps_last_and_the_dog_to_the_top), on(1, move_the_fox_below_jumps_as_a_block)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        {"the first paragraph moved below the middle one while the other writer moves two paragraphs to the end and to the top",
         {on(1, move_jumps_last_and_the_dog_to_the_top), on(0, move_the_fox_below_jumps_as_a_block)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // Both moved the first text whole: the word's choice point goes first in the other's take.
        {"a whole text forked while the other writer forks across from its start to the end",
         {on(0, fork_across_everything), on(1, fork_the_whole_fox)},
         R"(seq[ alt{*seq[ alt{*"The quick brown fox" "The quick brown fox"} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a fork across from the start to the end while the other writer forks the whole first text",
         {on(1, fork_across_everything), on(0, fork_the_whole_fox)},
         R"(seq[ alt{*seq[ alt{*"The quick brown fox" "The quick brown fox"} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        // The paste's copies keep the tail both took; what the fork's writer put on the take it
        // showed goes to them, as from the take in use.
        {"a mark on the end of a fork across, in the take not first, while the other writer pastes two lines there",
         {on(0, fork_across_to_ov), on(0, show_the_other_take), on(1, paste_two_lines_before_over_shown),
          on(0, strong_word("ov"))},
         R"(seq[ "The quick " alt{seq[ "brown fox" para "jumps P1" ] *seq[ "brown fox" para "jumps " ]} "" para "P2 over"<strong 3..5> ])",
         fox_jumps},
        {"two lines pasted at the end of the other writer's fork across, who marks it in the take not first",
         {on(1, fork_across_to_ov), on(1, show_the_other_take), on(0, paste_two_lines_before_over_shown),
          on(1, strong_word("ov"))},
         R"(seq[ "The quick " alt{seq[ "brown fox" para "jumps P1" ] *seq[ "brown fox" para "jumps " ]} "" para "P2 over"<strong 3..5> ])",
         fox_jumps},
        {"a comment on the end of a fork across, in the take not first, while the other writer pastes two lines there",
         {on(0, fork_across_to_ov), on(0, show_the_other_take), on(1, paste_two_lines_before_over_shown),
          on(0, comment_shown_ov)},
         R"(seq[ "The quick " alt{seq[ "brown fox" para "jumps P1" ] *seq[ "brown fox" para "jumps " ]} "" para "P2 over"<comment 3..5> ])",
         fox_jumps},
        // The redo forks jumps again where the fork across, unaware, took its paragraph whole:
        // the choice point follows the rest of the paragraph into that take.
        {"a fork of jumps undone and redone while the other writer, unaware, forks across from quick to the",
         {on(0, fork_jumps), undo_a, on(1, fork_across_quick_to_the), On{0, revert(true)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para alt{"jumps" *"jumps"} " over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])", fox_jumps_dog},
        {"a fork of jumps undone and redone while the other writer, unaware, forks across from quick to the, the writers swapped",
         {on(1, fork_jumps), On{1, revert(false)}, on(0, fork_across_quick_to_the), On{1, revert(true)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para alt{"jumps" *"jumps"} " over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])", fox_jumps_dog},
        // Both forks cut the first paragraph's tail and took jumps over whole, the fork from fox
        // the last paragraph too, the fork from quick only its head; each writer repairs before
        // it sees the other's repair. The fork cut further on goes into the other's take after
        // the text that one cut, and the rest of the last paragraph follows its head there.
        {"a fork across from quick to the while the other writer forks across from fox to the end",
         {on(0, fork_across_quick_to_the), on(1, fork_across_fox_to_the_end), Swap{}},
         R"(seq[ "The " alt{*seq[ "quick brown " alt{*seq[ "fox" para "jumps over" para "the" " dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ] seq[ "quick brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog, true, true},
        {"a fork across from quick to the while the other writer forks across from fox to the end, the writers swapped",
         {on(1, fork_across_quick_to_the), on(0, fork_across_fox_to_the_end), Swap{}},
         R"(seq[ "The " alt{*seq[ "quick brown " alt{*seq[ "fox" para "jumps over" para "the" " dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ] seq[ "quick brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog, true, true},
        // The same forks, but the text they cut their tails from, made by the Enter, is younger
        // than the one the outer fork cut its head from, which the inner fork took whole: the
        // outer choice point still holds the inner one, whichever text is read first.
        {"a fork across from quick to the while the other writer forks across from fox to the end, both in a paragraph the other writer's Enter made",
         {on(1, break_before_the), Exchange{}, on(0, fork_across_shown_quick_to_the),
          on(1, fork_across_shown_fox_to_the_end)},
         R"(seq[ "" para "The " alt{*seq[ "quick brown " alt{*seq[ "fox" para "jumps over" para "the" " dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ] seq[ "quick brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        {"a fork across from fox to the end while the other writer forks across from quick to the, both in a paragraph the first writer's Enter made",
         {on(0, break_before_the), Exchange{}, on(1, fork_across_shown_quick_to_the),
          on(0, fork_across_shown_fox_to_the_end)},
         R"(seq[ "" para "The " alt{*seq[ "quick brown " alt{*seq[ "fox" para "jumps over" para "the" " dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ] seq[ "quick brown fox" para "jumps over" para "the" ]} ])",
         fox_jumps_dog},
        // The block move, unaware of the fork across, put the head of the Enter's paragraph between
        // two paragraphs the fork took whole: it goes between them in the take, not after the
        // tail's copy, where it would run on after the words it came before.
        {"an Enter before quick and a fork across from brown to the end while the other writer moves the fox below jumps as a block",
         {on(0, break_before_quick_and_fork_across_from_brown_to_the_end), on(1, move_the_fox_below_jumps_as_a_block)},
         R"(seq[ para "quick " alt{*seq[ "brown fox" para "jumps over" "The " para "the dog" ] seq[ "brown fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog, true, true},
        {"the fox moved below jumps as a block while the other writer presses Enter before quick and forks across from brown to the end",
         {on(1, break_before_quick_and_fork_across_from_brown_to_the_end), on(0, move_the_fox_below_jumps_as_a_block)},
         R"(seq[ para "quick " alt{*seq[ "brown fox" para "jumps over" "The " para "the dog" ] seq[ "brown fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog, true, true},
        // The block move, unaware of the fork across, put the paragraph whose head the fork took
        // right before the choice point: the choice point stays where the paragraphs it took lay,
        // and the rest of the paragraph goes on after it, from the head's copy at the take's end.
        {"an Enter before quick and a fork across from it to the while the other writer moves the dog with its break up",
         {on(0, break_before_quick_and_fork_across_from_it_to_the), on(1, move_the_dog_with_its_break_up)},
         R"(seq[ "The " para alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog, true, true},
        {"the dog moved up with its break while the other writer presses Enter before quick and forks across from it to the",
         {on(1, break_before_quick_and_fork_across_from_it_to_the), on(0, move_the_dog_with_its_break_up)},
         R"(seq[ "The " para alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog, true, true},
        // The block move, unaware of the fork across, put the dog between the paragraph the fork
        // took whole from its start and the one it took the head of; the dog was put right before
        // the choice point, where it ran into the take's first paragraph: it goes into the take
        // after the paste's line the mover never saw, as it lay after the words of that line.
        {"two lines pasted before brown and a fork across from the second to jumps while the other writer moves the dog with its break up",
         {on(0, paste_two_lines_before_brown_and_fork_across_from_p2_to_jumps), on(1, move_the_dog_with_its_break_up)},
         R"(seq[ "The quick P1" para alt{*seq[ "P2 brown fox" para "the dog" para "jumps" ] seq[ "P2 brown fox" para "jumps" ]} " over" ])",
         fox_jumps_dog, true, true},
        {"the dog moved up with its break while the other writer pastes two lines before brown and forks across from the second to jumps",
         {on(1, paste_two_lines_before_brown_and_fork_across_from_p2_to_jumps), on(0, move_the_dog_with_its_break_up)},
         R"(seq[ "The quick P1" para alt{*seq[ "P2 brown fox" para "the dog" para "jumps" ] seq[ "P2 brown fox" para "jumps" ]} " over" ])",
         fox_jumps_dog, true, true},
        // The block move, unaware of the fork across, put the fox between the paragraph the fork
        // took whole and the break before the dog, whose head it took; the Enter that broke the
        // fox went with it: the fox's lines go into the take where the move put the fox, before
        // that break, not against the head's copy, where the last would run into it.
        {"a fork across from jumps to the while the other writer moves the fox below jumps as a block and presses Enter before brown",
         {on(0, fork_across_jumps_to_the), on(1, move_the_fox_below_jumps_as_a_block_and_break_before_brown)},
         R"(seq[ alt{*seq[ "jumps over" para "The quick " para "brown fox" para "the" ] seq[ "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog, true, true},
        {"the fox moved below jumps as a block and broken before brown while the other writer forks across from jumps to the",
         {on(1, fork_across_jumps_to_the), on(0, move_the_fox_below_jumps_as_a_block_and_break_before_brown)},
         R"(seq[ alt{*seq[ "jumps over" para "The quick " para "brown fox" para "the" ] seq[ "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog, true, true},
        // Once the break is back and jumps forked, both writers join the fox to the dog: the fox
        // runs on, and the break it came with stays before jumps.
        {"paragraphs moved across as above, then jumps forked and the fox joined to the dog by both writers",
         {on(0, move_jumps_last_and_the_dog_to_the_top), on(1, move_the_fox_below_jumps_as_a_block), Exchange{},
          on(1, fork_jumps), Exchange{}, on(0, join_the_dog), on(1, join_the_dog)},
         R"(seq[ "the dog" "The quick brown fox" para alt{"jumps" *"jumps"} " over" ])", fox_jumps_dog},
        {"paragraphs moved across as above, the writers the other way round, then jumps forked and the fox joined to the dog by both",
         {on(1, move_jumps_last_and_the_dog_to_the_top), on(0, move_the_fox_below_jumps_as_a_block), Exchange{},
          on(0, fork_jumps), Exchange{}, on(0, join_the_dog), on(1, join_the_dog)},
         R"(seq[ "the dog" "The quick brown fox" para alt{"jumps" *"jumps"} " over" ])", fox_jumps_dog},
        // The Enter's paragraph, forked whole with its copy shown, loses brown fox to the fork
        // across that took them unaware of the Enter: the copy in the take shown loses them too.
        {"an Enter before quick and its paragraph forked whole showing the copy while the other writer forks across from brown to the end",
         {on(0, break_before_quick_and_fork_its_paragraph_showing_the_copy), on(1, fork_across_to_the_end)},
         R"(seq[ "The " para alt{"quick " *"quick "} alt{*seq[ "brown fox" para "jumps over" ] seq[ "brown fox" para "jumps over" ]} ])", fox_jumps},
        {"a fork across from brown to the end while the other writer presses Enter before quick and forks its paragraph whole showing the copy",
         {on(1, break_before_quick_and_fork_its_paragraph_showing_the_copy), on(0, fork_across_to_the_end)},
         R"(seq[ "The " para alt{"quick " *"quick "} alt{*seq[ "brown fox" para "jumps over" ] seq[ "brown fox" para "jumps over" ]} ])", fox_jumps},
        // Both moves took the break between the first two paragraphs along, each with another
        // paragraph, to the end: the two paragraphs ran into each other there, and the break
        // that stayed led the document. That break goes between them.
        {"jumps moved last with its break while the other writer moves the fox last with the same break",
         {on(0, move_jumps_with_its_break_last), on(1, move_the_fox_with_its_break_last)},
         R"(seq[ "the dog" para "jumps over" para "The quick brown fox" ])", fox_jumps_dog},
        {"the fox moved last with the break after it while the other writer moves jumps last with the same break",
         {on(1, move_jumps_with_its_break_last), on(0, move_the_fox_with_its_break_last)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The same when the break that leads the document got there by the move of the writer
        // who moved the fox down and then the dog up behind jumps, which went last.
        {"jumps moved last with its break while the other writer moves the fox down and the dog up",
         {on(0, move_jumps_with_its_break_last), on(1, move_the_fox_before_the_dog),
          on(1, move_the_dog_with_its_break_up)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        {"the fox moved down and the dog up while the other writer moves jumps last with its break",
         {on(1, move_jumps_with_its_break_last), on(0, move_the_fox_before_the_dog),
          on(0, move_the_dog_with_its_break_up)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The mover put the Enter's line between the paragraph before and the break the cut
        // paragraph starts with: the tail goes to the end of that paragraph, whether the Enter's
        // break, which the move brought back, arrived before the tail was given back or after.
        {"an Enter undone while the other writer moves its line up past the paragraph it cut",
         {on(0, break_before_over), Exchange{}, undo_a, on(1, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown foxover" para para "jumps " para "the dog" ])", fox_jumps_dog},
        {"a line moved up past the paragraph it was cut from while the other writer undoes the Enter",
         {on(1, break_before_over), Exchange{}, On{1, revert(false)}, on(0, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown foxover" para para "jumps " para "the dog" ])", fox_jumps_dog},
        {"an Enter undone after a word typed and undone while the other writer moves its line up past the paragraph it cut",
         {on(0, break_before_over), Exchange{}, on(0, type_a_word_at_the_dogs_start), undo_a, undo_a,
          on(1, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown foxover" para para "jumps " para "the dog" ])", fox_jumps_dog},
        {"a line moved up past the paragraph it was cut from while the other writer types, undoes that and the Enter",
         {on(1, break_before_over), Exchange{}, on(1, type_a_word_at_the_dogs_start), On{1, revert(false)},
          On{1, revert(false)}, on(0, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown foxover" para para "jumps " para "the dog" ])", fox_jumps_dog},
        // The mover took the paragraph an Enter cut, with the Enter's break, down past the
        // Enter's line, which then led the seq: the tail leads it in a text of its own, whether
        // the break, which the move brought back, arrived before the tail was given back or after.
        {"an Enter undone while the other writer moves the paragraph it cut down past its line",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, move_the_quick_down_before_the_dog)},
         R"(seq[ "brown fox" para "jumps over" para "The quick " para "the dog" ])", fox_jumps_dog},
        {"a paragraph moved down past the line an Enter cut off it while the other writer undoes the Enter",
         {on(1, break_before_brown), Exchange{}, On{1, revert(false)}, on(0, move_the_quick_down_before_the_dog)},
         R"(seq[ "brown fox" para "jumps over" para "The quick " para "the dog" ])", fox_jumps_dog},
        // The second fork took the first one's choice point and the tail after it whole: its own
        // choice point stands for that run and follows the text the other writer moved up.
        {"a word forked and forked again with the rest of its paragraph while the other writer moves the paragraph to the top",
         {on(0, fork_lazy_then_across_from_it_to_the_end), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the " alt{*seq[ alt{"lazy" *"lazy"} " old dog" ] seq[ alt{"lazy" *"lazy"} " old dog" ]} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_the_lazy_old_dog},
        {"a paragraph moved to the top while the other writer forks a word in it and forks again with the rest of the paragraph",
         {on(1, fork_lazy_then_across_from_it_to_the_end), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the " alt{*seq[ alt{"lazy" *"lazy"} " old dog" ] seq[ alt{"lazy" *"lazy"} " old dog" ]} para "The quick brown fox" para "jumps over" ])",
         fox_jumps_the_lazy_old_dog},
        // A repair put the fork's choice point back before its own text, after the other writer's
        // move: the Enter's tail still follows the paragraph that move carried past them.
        {"the first word forked and Enter pressed in the last paragraph while the other writer moves that paragraph to the top",
         {on(0, fork_the), on(0, break_before_dog), on(1, move_the_dog_to_the_top)},
         R"(seq[ "the " para "dog" para alt{"The" *"The"} " quick brown fox" para "jumps over" ])", fox_jumps_dog},
        {"the last paragraph moved to the top while the other writer forks the first word and presses Enter in that paragraph",
         {on(1, fork_the), on(1, break_before_dog), on(0, move_the_dog_to_the_top)},
         R"(seq[ "the " para "dog" para alt{"The" *"The"} " quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The moved paragraph went between the fork's source and its choice point, the paste's
        // line with it: both go into the take, the line after its paragraph.
        {"the last paragraph moved up and two lines pasted into it while the other writer forks across from brown to jumps",
         {on(0, move_the_dog_with_its_break_up), on(0, paste_two_lines_before_shown("dog")), on(1, fork_across_from_brown)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the Q1 " para "Q2 dog" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps_dog},
        {"a fork across from brown to jumps while the other writer moves the last paragraph up and pastes two lines into it",
         {on(1, move_the_dog_with_its_break_up), on(1, paste_two_lines_before_shown("dog")), on(0, fork_across_from_brown)},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "the Q1 " para "Q2 dog" para "jumps" ] seq[ "brown fox" para "jumps" ]} " over" ])",
         fox_jumps_dog},
        // The fork cut the head off the Enter's paragraph, whose rest stood after the choice
        // point: the rest the undo gives back goes there, in a text of its own. The other take
        // loses its copy, as above.
        {"an Enter undone unaware that the other writer forked the first word of its tail",
         {on(0, break_before_brown), Exchange{}, on(1, fork_shown("brown", 0, 5)), undo_a},
         R"(seq[ "The quick " alt{"" *"brown"} " fox" ])"},
        {"the first word of the other writer's Enter forked, and the Enter undone unaware",
         {on(1, break_before_brown), Exchange{}, on(0, fork_shown("brown", 0, 5)), On{1, revert(false)}},
         R"(seq[ "The quick " alt{"" *"brown"} " fox" ])"},
        // What the Enter's writer typed after the tail it had back follows the tail there.
        {"an Enter undone and typing after its tail, unaware that the other writer forked the first word of the tail",
         {on(0, break_before_brown), Exchange{}, on(1, fork_shown("brown", 0, 5)), undo_a,
          on(0, type_x_at_the_end)},
         R"(seq[ "The quick " alt{"" *"brown"} " fox X" ])"},
        {"the first word of the other writer's Enter forked, and the Enter undone unaware and typing after its tail",
         {on(1, break_before_brown), Exchange{}, on(0, fork_shown("brown", 0, 5)), On{1, revert(false)},
          on(1, type_x_at_the_end)},
         R"(seq[ "The quick " alt{"" *"brown"} " fox X" ])"},
        // The fork took the Enter's line whole into its choice point, which its writer then moved
        // up: the tail the undo gives back goes into the take in use, where that writer saw it.
        {"an Enter undone unaware that the other writer forked its line whole and moved it up past the paragraph it was cut from",
         {on(0, break_before_over), Exchange{}, on(1, fork_shown("over", 0, 4)), undo_a,
          on(1, move_the_choice_point_up_past_jumps)},
         R"(seq[ "The quick brown fox" para alt{*"over" ""} para "jumps " para "the dog" ])", fox_jumps_dog},
        {"the other writer's Enter forked whole and its choice point moved up past the paragraph it was cut from, while that writer undoes the Enter",
         {on(1, break_before_over), Exchange{}, on(0, fork_shown("over", 0, 4)), On{1, revert(false)},
          on(0, move_the_choice_point_up_past_jumps)},
         R"(seq[ "The quick brown fox" para alt{*"over" ""} para "jumps " para "the dog" ])", fox_jumps_dog},
        // The fork's writer undid the fork and then moved the Enter's line up: the line stays
        // where that move put it, with the tail the Enter's undo gives back.
        {"an Enter undone unaware that the other writer forked its line whole, undid the fork and moved the line up past the paragraph it was cut from",
         {on(0, break_before_over), Exchange{}, on(1, fork_shown("over", 0, 4)), undo_a, On{1, revert(false)},
          on(1, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        {"the other writer's Enter forked whole, the fork undone and the line moved up past the paragraph it was cut from, while that writer undoes the Enter",
         {on(1, break_before_over), Exchange{}, on(0, fork_shown("over", 0, 4)), On{1, revert(false)}, undo_a,
          on(0, move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        // The paste, unaware of the fork across, put its lines where the source stood before the
        // fork took it into its take: the word fork's choice point goes with the paste's tail
        // into that take, not beside the paste's copies outside it. Cut right at the word, with
        // the paste's writer the greater id, the paste's copies stay, and the word shows once
        // past its empty takes.
        {"a word forked in the writer's fork across from the start while the other writer pastes two lines before it",
         {on(0, paste_before_fox), on(1, fork_across_everything), on(1, fork_fox_shown)},
         R"(seq[ alt{*seq[ "The quick brown " "P1" para "P2 " "" alt{"fox" *"fox"} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"two lines pasted before a word the other writer forks in its fork across from the start",
         {on(1, paste_before_fox), on(0, fork_across_everything), on(0, fork_fox_shown)},
         R"(seq[ alt{*seq[ "The quick brown " "P1" para "P2 " "fox" alt{"" *""} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"a later word forked in the writer's fork across from the start while the other writer pastes two lines before brown",
         {on(0, paste_before_brown), on(1, fork_across_everything), on(1, fork_fox_shown)},
         R"(seq[ alt{*seq[ "The quick " "P1" para "P2 " "brown " alt{"fox" *"fox"} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"two lines pasted before brown while the other writer forks a later word in its fork across from the start",
         {on(1, paste_before_brown), on(0, fork_across_everything), on(0, fork_fox_shown)},
         R"(seq[ alt{*seq[ "The quick " "P1" para "P2 " "brown " alt{"fox" *"fox"} para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        // The Enter's copy wins the start of the text over the paste's tail, whose copy of brown fox
        // the fork across then took: the twin of it in the take shown goes too.
        {"two lines pasted at the start and a fork across from brown shown in its copy while the other writer presses Enter at the start",
         {on(0, paste_two_lines_at_the_start_and_fork_across_from_brown_showing_the_copy), on(1, break_before_the)},
         R"(seq[ "Pasted line" para "P2 " para "The quick brown fox" alt{seq[ "" para "jumps over" ] *seq[ "" para "jumps over" ]} ])", fox_jumps},
        {"an Enter at the start while the other writer pastes two lines there and forks across from brown showing the copy",
         {on(1, paste_two_lines_at_the_start_and_fork_across_from_brown_showing_the_copy), on(0, break_before_the)},
         R"(seq[ "Pasted line" para "" para "P2 The quick " alt{seq[ "brown fox" para "jumps over" ] *seq[ "brown fox" para "jumps over" ]} ])", fox_jumps},
        // The undo gives back both paragraphs the first fork took whole; the other writer's fork
        // inside them, unseen by either, keeps its choice point there.
        {"a fork across two whole paragraphs undone while the other writer, unaware, forks across from over to lazy",
         {on(0, fork_across_jumps_to_the_end), on(1, fork_across_over_to_lazy), undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the lazy" ] seq[ "over" para "the lazy" ]} " old dog" ])",
         fox_jumps_the_lazy_old_dog},
        {"a fork across from over to lazy while the other writer, unaware, forks across two whole paragraphs and undoes it",
         {on(1, fork_across_jumps_to_the_end), on(0, fork_across_over_to_lazy), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the lazy" ] seq[ "over" para "the lazy" ]} " old dog" ])",
         fox_jumps_the_lazy_old_dog},
        {"a fork across two whole paragraphs undone while the other writer, unaware, forks across from over to lazy and sees the fork first",
         {on(0, fork_across_jumps_to_the_end), on(1, fork_across_over_to_lazy), Send{0}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the lazy" ] seq[ "over" para "the lazy" ]} " old dog" ])",
         fox_jumps_the_lazy_old_dog},
        {"a fork across from over to lazy, which sees first the other writer's fork across two whole paragraphs, undone unaware of it",
         {on(1, fork_across_jumps_to_the_end), on(0, fork_across_over_to_lazy), Send{1}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the lazy" ] seq[ "over" para "the lazy" ]} " old dog" ])",
         fox_jumps_the_lazy_old_dog},
        // The writer who pasted had the fork, and its repair carried the pasted lines into the
        // fork's take; the fork's undo, unaware of them, drops that take: they go back where the
        // paste left them.
        {"a paste into a paragraph whose tail the other writer forked with the next, handed over and then undid",
         {on(0, fork_across_from_quick_to_the_end), on(1, paste_before_fox), Send{0}, undo_a},
         R"(seq[ "The quick brown " "P1" para "P2 " "fox" para "jumps over" ])", fox_jumps},
        {"a paragraph's tail forked with the next, handed over and undone while the other writer pastes into it",
         {on(1, fork_across_from_quick_to_the_end), on(0, paste_before_fox), Send{1}, On{1, revert(false)}},
         R"(seq[ "The quick brown " "P1" para "P2 " "fox" para "jumps over" ])", fox_jumps},
        {"two lines typed into a paragraph whose tail the other writer forked with the next, handed over and then undid",
         {on(0, fork_across_from_quick_to_the_end), on(1, paste_two_lines_before_fox_shown), Send{0}, undo_a},
         R"(seq[ "The quick brown Q1" para "Q2 fox" para "jumps over" ])", fox_jumps},
        {"a paragraph's tail forked with the next, handed over and undone while the other writer types two lines into it",
         {on(1, fork_across_from_quick_to_the_end), on(0, paste_two_lines_before_fox_shown), Send{1},
          On{1, revert(false)}},
         R"(seq[ "The quick brown Q1" para "Q2 fox" para "jumps over" ])", fox_jumps},
        // The other writer forked across inside the fork's take, taking the paragraph the fork
        // took whole; the fork's undo, unaware of it, puts that paragraph back and drops the
        // take: the paragraph stays where the undo put it.
        {"a fork across from quick to the undone while the other writer, who had it, forks across inside its take",
         {on(0, fork_across_quick_to_the), Exchange{}, on(1, fork_across_brown_to_the_shown), undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"a fork across inside the take of the other writer's fork across from quick to the, which that writer undoes unaware",
         {on(1, fork_across_quick_to_the), Exchange{}, on(0, fork_across_brown_to_the_shown), On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        // A text forked whole is the fork's take in use itself, and the undo moves it back out
        // whole: what the other writer put on the other take's copies goes to its characters.
        {"A text forked whole undone after the other writer marked a word in the take not in use",
         {on(0, fork_the_whole_fox), Exchange{}, on(1, show_the_other_take), on(1, strong_word("quick")),
          Exchange{}, undo_a},
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"A word marked in the take not in use of the other writer's fork of the whole text, which that writer then undoes",
         {on(1, fork_the_whole_fox), Exchange{}, on(0, show_the_other_take), on(0, strong_word("quick")),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox"<strong 4..9> ])"},
        {"A text forked whole undone while the other writer comments on a word in the take not in use",
         {on(0, fork_the_whole_fox), Exchange{}, on(1, show_the_other_take), on(1, comment_shown_quick), undo_a},
         R"(seq[ "The quick brown fox"<comment 4..9> ])"},
        // The Enter's undo gave its tail back into the paste's second line, which the paste's
        // undo then deleted, carrying its words out: a comment put, unaware of both, on the
        // paste's copies follows the Enter's note into that line and on to the words carried out.
        {"a paste whose second line its writer broke at the start, both undone, while the other writer comments on the pasted tail",
         {On{1, one_step(paste_two_lines_before_brown)}, Exchange{}, on(1, break_before_p2_shown),
          On{1, revert(false)}, On{1, revert(false)}, on(0, comment_brown_fox_shown)},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        {"a comment on the pasted tail of the other writer's paste, whose second line that writer broke at the start, both undone",
         {On{0, one_step(paste_two_lines_before_brown)}, Exchange{}, on(0, break_before_p2_shown),
          undo_a, undo_a, on(1, comment_brown_fox_shown)},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        {"a paste whose second line its writer broke at the start, both undone, while the other writer marks the pasted tail",
         {On{1, one_step(paste_two_lines_before_brown)}, Exchange{}, on(1, break_before_p2_shown),
          On{1, revert(false)}, On{1, revert(false)}, on(0, strong_word("brown"))},
         R"(seq[ "The quick brown fox"<strong 10..15> ])"},
        // The second undo gives back what the redo took again, into the text the redo took it
        // from: what the other writer, unaware of the redo, put on the characters the first
        // undo gave back goes to those given back in their place.
        {"A fork undone, redone and undone again while the other writer comments on the words after it",
         {on(0, fork_quick), undo_a, Exchange{}, On{0, revert(true)}, undo_a, on(1, comment_brown_fox_shown)},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        {"A fork undone, redone and undone again while the other writer comments on the forked word",
         {on(0, fork_quick), undo_a, Exchange{}, On{0, revert(true)}, undo_a, on(1, comment_shown_quick)},
         R"(seq[ "The quick brown fox"<comment 4..9> ])"},
        // The mover had typed inside the Enter's line before the undo, which gave that typing
        // back among the tail: it goes along with the tail.
        {"an Enter undone while the other writer, who typed inside its line, moves the line up past the paragraph it cut",
         {on(0, break_before_over), Exchange{}, on(1, type_inside_over), Exchange{}, undo_a,
          on(1, move_the_line_up_past_jumps("ovZZer"))},
         R"(seq[ "The quick brown foxovZZer" para para "jumps " para "the dog" ])", fox_jumps_dog},
        {"a line typed in and moved up past the paragraph it was cut from while the other writer undoes the Enter",
         {on(1, break_before_over), Exchange{}, on(0, type_inside_over), Exchange{}, On{1, revert(false)},
          on(0, move_the_line_up_past_jumps("ovZZer"))},
         R"(seq[ "The quick brown foxovZZer" para para "jumps " para "the dog" ])", fox_jumps_dog},
        // The paste's writer moved the paragraph it pasted in away from the paste's last line and
        // joined it to the dog, which left that line leading the seq: it stays there, while the
        // Enter's line, cut nearer the start, follows the paragraph.
        {"an Enter before brown while the other writer pastes two lines before fox, moves the first last and joins it",
         {on(0, break_before_brown), on(1, paste_before_fox_move_the_first_line_last_and_join)},
         R"(seq[ "P2 fox" para "jumps over" para "the dog" "The quick " para "brown P1" ])", fox_jumps_dog},
        {"two lines pasted before fox, the first moved last and joined while the other writer presses Enter before brown",
         {on(1, break_before_brown), on(0, paste_before_fox_move_the_first_line_last_and_join)},
         R"(seq[ "P2 fox" para "jumps over" para "the dog" "The quick " para "brown P1" ])", fox_jumps_dog},
        // The mover took jumps up past the Enter's line and then that line back up past jumps,
        // which put the Enter's nodes back after the paragraph it cut: the tail stays there.
        {"an Enter undone while the other writer moves the next paragraph up past its line and the line back",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, move_jumps_up_past_the_line_of_brown),
          on(1, move_the_line_of_brown_back_up_past_jumps)},
         R"(seq[ "The quick brown fox" para "" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"the next paragraph moved up past an Enter's line and the line back while the other writer undoes the Enter",
         {on(1, break_before_brown), Exchange{}, On{1, revert(false)}, on(0, move_jumps_up_past_the_line_of_brown),
          on(0, move_the_line_of_brown_back_up_past_jumps)},
         R"(seq[ "The quick brown fox" para "" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"An Enter undone, redone and undone again while the other writer marks a word of its tail",
         {on(0, break_before_brown), undo_a, Exchange{}, On{0, revert(true)}, undo_a, on(1, strong_word("brown"))},
         R"(seq[ "The quick brown fox"<strong 10..15> ])"},
        {"A comment on the words after the other writer's fork, which that writer undoes, redoes and undoes again",
         {on(1, fork_quick), On{1, revert(false)}, Exchange{}, On{1, revert(true)}, On{1, revert(false)},
          on(0, comment_brown_fox_shown)},
         R"(seq[ "The quick brown fox"<comment 10..19> ])"},
        // The Enter's writer moved the head away from its tail, yet the tail ends up right after
        // the choice point of the fork that took the whole text unaware: it joins the head in its
        // take, so the copy, in use, shows over once. The first break, which both block moves
        // carried, lies where the move the tree keeps put it.
        {"a paragraph forked whole and shown in its copy, the one before moved last, while the other writer presses Enter in it and moves the head to the top",
         {on(0, move_the_fox_last_and_fork_all_of_jumps_over_showing_the_copy),
          on(1, break_before_over_and_move_the_head_to_the_top)},
         R"(seq[ alt{seq[ "jumps " para "over" ] *"jumps over"} para "the dog" para "The quick brown fox" ])",
         fox_jumps_dog},
        {"Enter in a paragraph and its head moved to the top while the other writer moves the one before last and forks it whole, shown in its copy",
         {on(1, move_the_fox_last_and_fork_all_of_jumps_over_showing_the_copy),
          on(0, break_before_over_and_move_the_head_to_the_top)},
         R"(seq[ alt{seq[ "jumps " para "over" ] *"jumps over"} para para "the dog" "The quick brown fox" ])",
         fox_jumps_dog},
        // The fork across took the Enter's tail whole into its take and copied it into the other
        // take, in use: the tail's text the undo deletes goes from both takes, its characters
        // given back to the head before the choice point.
        {"an Enter undone after the other writer forked across from its tail's start and showed the copy",
         {on(1, break_before_brown), Exchange{}, on(0, fork_across_from_the_shown_brown_showing_the_copy),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" alt{seq[ para "jumps" ] *seq[ para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across from the start of the other writer's Enter's tail, the copy shown, the Enter undone",
         {on(0, break_before_brown), Exchange{}, on(1, fork_across_from_the_shown_brown_showing_the_copy),
          Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" alt{seq[ para "jumps" ] *seq[ para "jumps" ]} " over" ])",
         fox_jumps},
        // The fork across, which saw the block move, took the dog into its take and copied it into
        // the other, in use: the move's undo leaves the dog where the fork put it.
        {"a block move of the dog up undone after the other writer forked across from quick to the end and showed the copy",
         {on(1, move_the_dog_with_its_break_up), Exchange{}, on(0, fork_across_from_quick_to_the_end_showing_the_copy),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "the dog" para "jumps over" ] *seq[ "quick brown fox" para "the dog" para "jumps over" ]} ])",
         fox_jumps_dog},
        {"a fork across from quick to the end, the copy shown, after the other writer moved the dog up, which that writer undoes",
         {on(0, move_the_dog_with_its_break_up), Exchange{}, on(1, fork_across_from_quick_to_the_end_showing_the_copy),
          Exchange{}, undo_a},
         R"(seq[ "The " alt{seq[ "quick brown fox" para "the dog" para "jumps over" ] *seq[ "quick brown fox" para "the dog" para "jumps over" ]} ])",
         fox_jumps_dog},
        // The undo gave the word back into the text the fork across took whole into its take; the
        // redo, which saw that, remakes the word's choice point and tail beside the text there,
        // so the copy in use shows the words once.
        {"a word fork undone unaware of the other writer's fork across from the start, then redone after it, the copy shown",
         {on(1, fork_brown), on(0, fork_across_from_the_start), On{1, revert(false)}, Exchange{},
          On{1, revert(true)}, on(0, show_the_other_take)},
         R"(seq[ alt{seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ] *seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"a fork across from the start, the copy shown, while the other writer forks a word, undoes it unaware and redoes it after",
         {on(0, fork_brown), on(1, fork_across_from_the_start), undo_a, Exchange{}, On{0, revert(true)},
          on(1, show_the_other_take)},
         R"(seq[ alt{seq[ "The quick " alt{"brown" *"brown"} " fox" para "jumps" ] *seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The fork took whole the text the Enter made, which the Enter's undo, unseen by the fork,
        // had emptied back into the paragraph: the fork's undo puts the emptied text back, and the
        // word stays where the Enter's undo gave it back.
        {"An Enter undone while the other writer, who had it, forks the one word of its tail, hands it over and undoes it",
         {on(0, break_before_fox), Exchange{}, undo_a, on(1, fork_fox_shown), Send{1}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" "" ])"},
        {"A fork of the one word of the other writer's Enter's tail, handed over and undone while that writer undoes the Enter",
         {on(1, break_before_fox), Exchange{}, On{1, revert(false)}, on(0, fork_fox_shown), Send{0}, undo_a},
         R"(seq[ "The quick brown fox" "" ])"},
        // The fork's undo gives its word back into the text the Enter made, which the Enter's undo,
        // unseen by the fork, had deleted and carried the words out of: the word follows them.
        {"An Enter undone while the other writer, who had it, forks the first word of its longer tail, hands it over and undoes it",
         {on(0, break_before_brown), Exchange{}, undo_a, on(1, fork_brown_shown), Send{1}, On{1, revert(false)}},
         R"(seq[ "The quick " "brown fox" ])"},
        {"A fork of the first word of the other writer's Enter's longer tail, handed over and undone while that writer undoes the Enter",
         {on(1, break_before_brown), Exchange{}, On{1, revert(false)}, on(0, fork_brown_shown), Send{0}, undo_a},
         R"(seq[ "The quick " "brown fox" ])"},
        // The other writer's fork, unaware of the Enter, took the Enter's tail with the word before
        // it, and its undo gave them back into the text: the Enter's redo takes its tail again, and
        // the fork, whose copies lie back in the text, keeps none of it against the redo.
        {"An Enter undone and redone while the other writer, unaware, forks the word before its cut and undoes that",
         {on(0, break_before_fox), On{1, mover_edit(fork_brown)}, On{1, revert(false)}, Exchange{}, undo_a,
          On{0, revert(true)}},
         R"(seq[ "The quick brown " para "fox" ])"},
        {"A fork of the word before the other writer's Enter, undone unaware of it, while that writer undoes and redoes the Enter",
         {on(1, break_before_fox), On{0, mover_edit(fork_brown)}, undo_a, Exchange{}, On{1, revert(false)},
          On{1, revert(true)}},
         R"(seq[ "The quick brown " para "fox" ])"},
        // The other writer's Enter, unaware of this one, took its tail too: the redo takes the tail
        // again, and the Enter it redoes keeps nothing against it, though its copies stayed
        // against the other writer's Enter.
        {"An Enter undone and redone while the other writer, unaware, presses Enter before the paragraph's second word and forks the third",
         {on(0, break_before_fox), on(1, break_before_quick_and_fork_brown), Exchange{}, undo_a, On{0, revert(true)}},
         R"(seq[ "The " para "quick " alt{"brown" *"brown"} " " para "fox" ])"},
        {"An Enter before the second word and a fork of the third while the other writer, unaware, presses Enter before the last and undoes and redoes it",
         {on(1, break_before_fox), on(0, break_before_quick_and_fork_brown), Exchange{}, On{1, revert(false)},
          On{1, revert(true)}},
         R"(seq[ "The " para "quick " alt{"brown" *"brown"} " " para "fox" ])"},
        // The fork's repair carried the first pasted line, typed at the start of the stretch it
        // took, into its copy; the paste's undo, unaware of the fork, deletes that line: the
        // copy goes with it, though the undo saw the paste's tail whose copies lost to the fork's.
        {"a fork across from the start while the other writer pastes two lines before jumps, hands them over and undoes the paste",
         {on(0, fork_across_from_the_start), On{1, one_step(paste_before_jumps)}, Send{1}, On{1, revert(false)}},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        {"two lines pasted before jumps, handed over and undone while the other writer forks across from the start",
         {on(1, fork_across_from_the_start), On{0, one_step(paste_before_jumps)}, Send{0}, undo_a},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps" ] seq[ "The quick brown fox" para "jumps" ]} " over" ])",
         fox_jumps},
        // The second paste cut its tail at the start of the first paste's tail and was handed
        // over; each writer then undoes its paste unaware of the other's undo. The first undo
        // deletes that text, with the pasted word still at its start, and carries out what
        // others typed there; what the second undo gives back into it stands for words the
        // first undo had deleted or given back itself, and comes back through no carry.
        {"a paste at the start of the tail of the other writer's paste, handed over, both undone at once",
         {On{0, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{1, one_step(paste_two_lines_before_shown("P2"))}, Send{1},
          On{1, revert(false)}, undo_a},
         R"(seq[ "The quick brown fox" ])"},
        {"a paste whose tail the other writer pastes at the start of, hands over, both undone at once",
         {On{1, one_step(paste_two_lines_at(10, "P1", "P2 "))}, Exchange{},
          On{0, one_step(paste_two_lines_before_shown("P2"))}, Send{0},
          undo_a, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        // The fork's undo carried the copy its repair made of the word back into the text before
        // the word's undo, unaware of the fork, reached it: the undo takes that copy too, and
        // after a redo the word shows once.
        {"a word typed before fox, undone and redone while the other writer, who had only the typing, forks brown and undoes it",
         {on(1, type_z_before_fox), on(0, fork_brown), Send{1}, On{1, revert(false)}, On{1, revert(true)}, undo_a},
         R"(seq[ "The quick brown Z fox" ])"},
        {"a word typed before fox and undone while the other writer, who had only the typing, forks brown and undoes it",
         {on(1, type_z_before_fox), on(0, fork_brown), Send{1}, On{1, revert(false)}, undo_a},
         R"(seq[ "The quick brown fox" ])"},
        {"brown forked and undone after the other writer's word before fox arrived, which that writer undoes unaware",
         {on(0, type_z_before_fox), on(1, fork_brown), Send{0}, undo_a, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" ])"},
        {"brown forked and undone after the other writer's word before fox arrived, which that writer undoes and redoes unaware",
         {on(0, type_z_before_fox), on(1, fork_brown), Send{0}, undo_a, On{0, revert(true)}, On{1, revert(false)}},
         R"(seq[ "The quick brown Z fox" ])"},
        // The fork across from the start saw the Enter and took the paragraph whole with the
        // Enter's break and its head; the other fork, unaware of both, copied the word before the
        // cut into its take there: what the Enter cut off goes on after that copy, the head and
        // the break the first fork took with it in front.
        {"an Enter before the third word and a fork across from the start to its end, while the other writer forks across from the second word",
         {on(0, break_before_brown), on(0, fork_across_from_the_start_to_the_shown_brown), on(1, fork_across_from_quick)},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick " para "brown" " fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} ] seq[ "The quick " para "brown" ]} " over" ])", fox_jumps},
        {"a fork across from the second word while the other writer presses Enter before the third and forks across from the start to its end",
         {on(1, break_before_brown), on(1, fork_across_from_the_start_to_the_shown_brown), on(0, fork_across_from_quick)},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick " para "brown" " fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} ] seq[ "The quick " para "brown" ]} " over" ])", fox_jumps},
        // Both cuts of the writer's, unaware of the fork across, lie inside what it took, and
        // follow its copy of the word before them: the word's fork, cut nearer the start after
        // the Enter, comes first there.
        {"an Enter before the last word and a fork of the word before it while the other writer forks across from the second word",
         {on(0, break_before_fox_and_fork_brown), on(1, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick " alt{"brown" *"brown"} " " para "fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        {"a fork across from the second word while the other writer presses Enter before the last word and forks the word before it",
         {on(1, break_before_fox_and_fork_brown), on(0, fork_across_from_quick)},
         R"(seq[ "The " alt{*seq[ "quick " alt{"brown" *"brown"} " " para "fox" para "jumps" ] seq[ "quick brown fox" para "jumps" ]} " over" ])", fox_jumps},
        // The typist hands its word over and forks across to the end of it, unaware that the
        // other writer forked a word before it and cut off a tail with the word; the tail's
        // copies stay. The undo of the fork across gives its text back, the typed word as a new
        // character standing for the old, and the undo of the typing deletes that: the word goes
        // from the tail too, though the walk of the source saw it come and go at once.
        {"a word typed and handed over, then forked across to its end and both undone, while the other writer forks a word before it",
         {On{0, one_step(type_at_word("dog", 0, "X "))}, Send{0}, on(1, fork_lazy),
          On{0, one_step(fork_across_from_word("over", 5, 15))}, undo_a, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " alt{"lazy" *"lazy"} " old dog" ])", fox_jumps_the_lazy_old_dog},
        {"a fork of a word while the other writer forks across to the end of a word it typed after it and handed over, and undoes both",
         {On{1, one_step(type_at_word("dog", 0, "X "))}, Send{1}, on(0, fork_lazy),
          On{1, one_step(fork_across_from_word("over", 5, 15))}, On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " alt{"lazy" *"lazy"} " old dog" ])", fox_jumps_the_lazy_old_dog},
        // The same with the fork across ending before the space typed after the word: the fork
        // took no part of the space, and the tail's copy of it goes with the typing's undo too,
        // though that undo saw the fork, whose copies of what both took went.
        {"a word and a space typed and handed over, then forked across to the word's end and both undone, while the other writer forks a word before it",
         {On{0, one_step(type_at_word("dog", 0, "X "))}, Send{0}, on(1, fork_lazy),
          On{0, one_step(fork_across_from_word("over", 5, 14))}, undo_a, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " alt{"lazy" *"lazy"} " old dog" ])", fox_jumps_the_lazy_old_dog},
        {"a fork of a word while the other writer forks across to the end of a word it typed after it with a space and handed over, and undoes both",
         {On{1, one_step(type_at_word("dog", 0, "X "))}, Send{1}, on(0, fork_lazy),
          On{1, one_step(fork_across_from_word("over", 5, 14))}, On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " alt{"lazy" *"lazy"} " old dog" ])", fox_jumps_the_lazy_old_dog},
        // The other writer forked across inside the fork's other take, which it showed: the
        // fork's undo gives the words back once, what that writer's fork copied of its take
        // going with the take.
        {"a fork across from brown into the last paragraph undone after the other writer forked across in its other take",
         {on(0, fork_across_brown_to_the_last_paragraph), Exchange{}, on(1, show_the_copy_and_fork_across_brown_to_ju),
          Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"a fork across in the other take of the other writer's fork across from brown, which that writer undoes",
         {on(1, fork_across_brown_to_the_last_paragraph), Exchange{}, on(0, show_the_copy_and_fork_across_brown_to_ju),
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        // The word fork at the start of the paragraph, unaware of the fork across that took the
        // paragraph's head, followed the head into the take: the fork across's undo puts its
        // choice point back where its writer made it, and the word fork's undo then gives the
        // word back once.
        {"a fork across from brown past the writer's own word after jumps undone after the other writer, unaware, forked jumps",
         {on(0, type_z_after_jumps), on(0, fork_across_from_brown_past_z), on(1, fork_jumps), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para alt{"jumps" *"jumps"} " Z over" ])", fox_jumps},
        {"jumps forked while the other writer, unaware, forks across from brown past its word after jumps and undoes it after",
         {on(1, type_z_after_jumps), on(1, fork_across_from_brown_past_z), on(0, fork_jumps), Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para alt{"jumps" *"jumps"} " Z over" ])", fox_jumps},
        {"a fork across from brown past the writer's own word after jumps undone after the other writer's fork of jumps, which that writer undoes then",
         {on(0, type_z_after_jumps), on(0, fork_across_from_brown_past_z), on(1, fork_jumps), Exchange{}, undo_a,
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps Z over" ])", fox_jumps},
        {"jumps forked and undone after the other writer's fork across from brown past its word after jumps, unaware of it, was undone",
         {on(1, type_z_after_jumps), on(1, fork_across_from_brown_past_z), on(0, fork_jumps), Exchange{},
          On{1, revert(false)}, Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps Z over" ])", fox_jumps},
        // The fork across took the word fork's choice point whole, and the other writer forked
        // across from just before it in the take: the undo puts the choice point back, and the
        // other fork's copies of its words go with the take.
        {"a fork across from brown past a forked word undone after the other writer forked across from just before that word in its take",
         {on(0, fork_ov), on(0, fork_across_from_brown_to_after_er), Send{0},
          on(1, fork_across_from_before_the_shown_ov_to_after_er), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{"ov" *"ov"} "er" ])", fox_jumps},
        {"a fork across from just before a forked word in the take of the other writer's fork across past it, which that writer undoes",
         {on(1, fork_ov), on(1, fork_across_from_brown_to_after_er), Send{1},
          on(0, fork_across_from_before_the_shown_ov_to_after_er), Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps " alt{"ov" *"ov"} "er" ])", fox_jumps},
        // The undo gives the paragraphs its fork took back into the take of the other writer's
        // fork, which took the choice point whole, where it lay; the other take keeps the copy
        // of the choice point that fork made, with what the repairs of either peer kept in it.
        {"a fork across from the start undone while the other writer, who had it, forks across its choice point to the end",
         {on(0, fork_across_to_the), Exchange{}, undo_a, on(1, fork_across_from_the_choice_point_to_the_end)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" para "the lazy old dog" ] seq[ alt{*seq[ "The quick brown fox" para "jumps over" para "" ] seq[ "" para "" para "" ]} " lazy old dog" ]} ])",
         fox_jumps_the_lazy_old_dog},
        {"a fork across its choice point to the end while the other writer undoes its fork across from the start",
         {on(1, fork_across_to_the), Exchange{}, On{1, revert(false)}, on(0, fork_across_from_the_choice_point_to_the_end)},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" para "the lazy old dog" ] seq[ alt{*seq[ "The quick brown fox" para "jumps over" para "the" ] seq[ "The quick brown fox" para "jumps over" para "the" ]} " lazy old dog" ]} ])",
         fox_jumps_the_lazy_old_dog},
        // The redo remakes the choice point of the word where its writer saw it; the other
        // writer's fork across, unaware of the undo and the redo, had carried the old one into its
        // take, where it stands emptied: the remade one goes right after it there. The other
        // take keeps that fork's copy of the old one, with what the repairs of either peer kept.
        {"a word forked, undone and redone while the other writer, who had the fork, forks across from the middle of its paragraph to the end",
         {on(1, fork_over), Exchange{}, on(0, fork_across_from_mps_to_the_end), On{1, revert(false)}, On{1, revert(true)}},
         R"(seq[ "The quick brown fox" para "ju" alt{*seq[ "mps " alt{} alt{"over" *"over"} para "the lazy old dog" ] seq[ "mps " alt{"over" *"over"} para "the lazy old dog" ]} ])",
         fox_jumps_the_lazy_old_dog},
        {"a fork across from the middle of a paragraph to the end while the other writer undoes and redoes the fork of its last word",
         {on(0, fork_over), Exchange{}, on(1, fork_across_from_mps_to_the_end), undo_a, On{0, revert(true)}},
         R"(seq[ "The quick brown fox" para "ju" alt{*seq[ "mps " alt{} alt{"over" *"over"} para "the lazy old dog" ] seq[ "mps " alt{"" *""} para "the lazy old dog" ]} ])",
         fox_jumps_the_lazy_old_dog},
        // The first writer moved jumps last with the break before it, which the second took on
        // with the fox's paragraph; the join of the dog to jumps, unaware of the move, ran
        // nothing together there: its break parts jumps from the fox it ran into.
        {"the second paragraph moved last while the other writer joins the third to it and moves the first last",
         {on(0, move_jumps_with_its_break_last), on(1, join_the_dog), on(1, move_the_fox_last_as_a_block)},
         R"(seq[ "the dog" para "jumps over" para "The quick brown fox" ])", fox_jumps_dog},
        {"the third paragraph joined to the second and the first moved last while the other writer moves the second last",
         {on(1, move_jumps_with_its_break_last), on(0, join_the_dog), on(0, move_the_fox_last_as_a_block)},
         R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])", fox_jumps_dog},
        // The block move carried the dog along with jumps, joined to it in front, right before the
        // break the join unaware of the move deleted: the break comes back behind the dog.
        {"an Enter at the start while the other writer joins the dog to jumps, moves both up before the Enter's break, and the Enter is joined",
         {on(1, break_at_the_paragraphs_start), on(0, join_the_dog), Exchange{},
          on(0, move_jumps_and_the_dog_before_the_first_break), on(1, join_at_the_first_break)},
         R"(seq[ "" para "jumps over" "the dog" para "The quick brown fox" ])", fox_jumps_dog},
        {"the dog joined to jumps and both moved up before the break of the other writer's Enter at the start, which that writer joins",
         {on(0, break_at_the_paragraphs_start), on(1, join_the_dog), Exchange{},
          on(1, move_jumps_and_the_dog_before_the_first_break), on(0, join_at_the_first_break)},
         R"(seq[ "" para "jumps over" "the dog" para "The quick brown fox" ])", fox_jumps_dog},
        // The undo of the block move put jumps back, its break in front, right before the break the
        // join unaware of the undo deleted: that break comes back behind jumps.
        {"jumps moved last and the move undone while the other writer, unaware of the undo, joins the dog to the fox",
         {on(1, move_jumps_with_its_break_last), Exchange{}, On{1, revert(false)}, on(0, join_the_dog)},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"the dog joined to the fox while the other writer, unaware, undoes the move of jumps last",
         {on(0, move_jumps_with_its_break_last), Exchange{}, undo_a, on(1, join_the_dog)},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        // The writer of a word the other writer's fork across copied, unaware of the fork, pressed
        // Enter before it and undid the Enter and the word: the undo of the Enter gave the word
        // back where it stood, the undo of the word took that back, and the fork's other take
        // loses its copy too.
        {"a word typed, then Enter before it and both undone while the other writer, who had the word, forks across everything",
         {on(0, type_at_word("fox", 0, "Z ")), Exchange{}, on(1, fork_across_everything),
          on(0, break_before_quick), undo_a, undo_a},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"everything forked across while the other writer, unaware, presses Enter before its word and undoes both",
         {on(1, type_at_word("fox", 0, "Z ")), Exchange{}, on(0, fork_across_everything),
          on(1, break_before_quick), On{1, revert(false)}, On{1, revert(false)}},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        // The other writer forked a word of the paste's second line unaware of the paste's undo,
        // undid the fork and redid it once it had the undo: the fork's undo gave the word back
        // to the line the paste's undo deleted, and the redo takes none of it again.
        {"a paste undone while the other writer, unaware, forks a word of its second line, undoes the fork and redoes it after",
         {on(0, paste_before_fox), Exchange{}, undo_a, on(1, fork_shown_p2), On{1, revert(false)}, Exchange{},
          On{1, revert(true)}},
         R"(seq[ "The quick brown fox" alt{"" *""} ])"},
        {"a word of the other writer's pasted line forked and undone while it undoes the paste, the fork redone after",
         {on(1, paste_before_fox), Exchange{}, On{1, revert(false)}, on(0, fork_shown_p2), undo_a, Exchange{},
          On{0, revert(true)}},
         R"(seq[ "The quick brown fox" alt{"" *""} ])"},
        // The Enter's tail, unaware of the fork across that took its paragraph, followed the
        // paragraph into the take: the fork's undo gives the paragraph back with the tail beside
        // it, the Enter's undo then joins the word back once, and a redo of the fork takes the
        // tail in again behind its paragraph.
        {"a fork across from fox to the end undone after the other writer, unaware, pressed Enter before dog",
         {on(0, fork_across_fox_to_the_end), on(1, break_before_dog), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " para "dog" ])", fox_jumps_dog},
        {"Enter before dog while the other writer, unaware, forks across from fox to the end and undoes it after",
         {on(1, fork_across_fox_to_the_end), on(0, break_before_dog), Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the " para "dog" ])", fox_jumps_dog},
        {"a fork across from fox to the end undone after the other writer's Enter before dog, which that writer undoes then",
         {on(0, fork_across_fox_to_the_end), on(1, break_before_dog), Exchange{}, undo_a, Exchange{},
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"Enter before dog undone after the other writer's fork across from fox to the end, unaware of it, was undone",
         {on(1, fork_across_fox_to_the_end), on(0, break_before_dog), Exchange{}, On{1, revert(false)}, Exchange{},
          undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" ])", fox_jumps_dog},
        {"a fork across from fox to the end undone and redone after the other writer, unaware, pressed Enter before dog",
         {on(0, fork_across_fox_to_the_end), on(1, break_before_dog), Exchange{}, undo_a, On{0, revert(true)}},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "jumps over" para "the " para "dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog},
        {"Enter before dog while the other writer, unaware, forks across from fox to the end, undoes and redoes it",
         {on(1, fork_across_fox_to_the_end), on(0, break_before_dog), Exchange{}, On{1, revert(false)},
          On{1, revert(true)}},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "jumps over" para "the " para "dog" ] seq[ "fox" para "jumps over" para "the dog" ]} ])",
         fox_jumps_dog},
        // The other writer's fork, unaware of the fork across, cut the text that fork took, and
        // its choice point followed the text into the take: the fork across's undo puts the
        // choice point back where its writer made it, with the tail it cut off, so its takes stay
        // takes rather than lying flat among the words given back. So when its writer undid and
        // redid it before the two met, which made its copies anew.
        {"a fork across undone after the other writer, unaware, forked across from inside the last text it took into the next paragraph",
         {on(0, fork_across("brown", "over")), on(1, fork_across("ver", "the")), Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps o" alt{*seq[ "ver" para "the" ] seq[ "ver" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across undone after the other writer, unaware, forked across from the last word it took into the next paragraph, undid and redid that",
         {on(0, fork_across("brown", "over")), on(1, fork_across("over", "the")), On{1, revert(false)},
          On{1, revert(true)}, Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across from the last word of another writer's fork across, undone and redone while that writer, unaware, undoes its fork",
         {on(1, fork_across("brown", "over")), on(0, fork_across("over", "the")), undo_a, On{0, revert(true)},
          Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across undone after the other writer, unaware, forked a word inside the last text it took, undid and redid that",
         {on(0, fork_across("brown", "over")), on(1, fork_word("ov")), On{1, revert(false)}, On{1, revert(true)},
          Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps " alt{"ov" *"ov"} "er" para "the dog" ])", fox_jumps_dog},
        {"a fork across undone and redone after the other writer, unaware, forked across from the last word it took into the next paragraph",
         {on(0, fork_across("brown", "over")), on(1, fork_across("over", "the")), Exchange{}, undo_a,
          On{0, revert(true)}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " alt{*seq[ "over" para "the" ] seq[ "over" para "the" ]} ] seq[ "brown fox" para "jumps over" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork across undone and redone after the other writer, unaware, forked a word inside the last text it took",
         {on(0, fork_across("brown", "over")), on(1, fork_word("ov")), Exchange{}, undo_a, On{0, revert(true)}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps " alt{"ov" *"ov"} "er" ] seq[ "brown fox" para "jumps over" ]} para "the dog" ])",
         fox_jumps_dog},
        // The paster's undo, unaware of the fork across that took the paste's lines, of its undo
        // and of the Enter in the tail, deleted the tail's text and carried its words back into
        // the first line; the fork's undo had moved that text back out meanwhile, so it stands
        // again, empty, with the paste's break. The Enter's undo gives its tail back where the
        // paster's undo carried the text's words, not into the emptied text, where the paster's
        // repair would take the word away again.
        {"Enter in a paste's tail, after a fork across its lines was undone, undone after the paster, unaware, undid the paste",
         {on(1, paste_two_lines), Exchange{}, on(0, fork_across("quick", "fox")), undo_a,
          on(0, break_before_fox_shown), On{1, revert(false)}, Exchange{}, undo_a},
         R"(seq[ "The quick brown fox" "" para "" "" ])"},
        {"a paste undone while the other writer, unaware, undoes a fork across its lines and an Enter in its tail",
         {on(0, paste_two_lines), Exchange{}, on(1, fork_across("quick", "fox")), On{1, revert(false)},
          on(1, break_before_fox_shown), undo_a, Exchange{}, On{1, revert(false)}},
         R"(seq[ "The quick brown fox" "" para "" "" ])"},
        // The fork across, unaware of the block move of the paragraph it starts in, reached the
        // other writer with the move but before its undo: the choice point followed the moved
        // paragraph last, and the undo, unaware of that, put the paragraph back alone. The choice
        // point goes back after it, with the nodes the fork took whole.
        {"the first paragraph moved last as a block while the other writer forks from brown into the dog, and the move undone after the fork arrives with it",
         {On{0, one_step(move_the_fox_last_as_a_block)}, on(1, fork_across_brown_to_the_last_paragraph), Send{0},
          undo_a},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps over" para "the" ] seq[ "brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a fork from brown into the dog while the other writer moves the first paragraph last as a block, and undoes it after the fork has the move",
         {On{1, one_step(move_the_fox_last_as_a_block)}, on(0, fork_across_brown_to_the_last_paragraph), Send{1},
          On{1, revert(false)}},
         R"(seq[ "The quick " alt{*seq[ "brown fox" para "jumps over" para "the" ] seq[ "brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"the first paragraph moved last as a block while the other writer forks from fox into jumps, and the move undone after the fork arrives with it",
         {On{0, one_step(move_the_fox_last_as_a_block)}, on(1, fork_across_from_fox_to_ju), Send{0}, undo_a},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "ju" ] seq[ "fox" para "ju" ]} "mps over" para "the dog" ])",
         fox_jumps_dog},
        {"a fork from fox into jumps while the other writer moves the first paragraph last as a block, and undoes it after the fork has the move",
         {On{1, one_step(move_the_fox_last_as_a_block)}, on(0, fork_across_from_fox_to_ju), Send{1},
          On{1, revert(false)}},
         R"(seq[ "The quick brown " alt{*seq[ "fox" para "ju" ] seq[ "fox" para "ju" ]} "mps over" para "the dog" ])",
         fox_jumps_dog},
        // The writer of a word undoes it after the other writer's fork across copied it into
        // the other take: the word goes from both takes.
        {"a word typed and undone after the other writer forked across everything",
         {on(0, type_at_word("fox", 0, "Z ")), Exchange{}, on(1, fork_across_everything), Exchange{}, undo_a},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        {"everything forked across after the other writer typed a word, which it then undoes",
         {on(1, type_at_word("fox", 0, "Z ")), Exchange{}, on(0, fork_across_everything), Exchange{},
          On{1, revert(false)}},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" ] seq[ "The quick brown fox" para "jumps over" ]} ])",
         fox_jumps},
        // Its writer undid the word knowing the first fork across, which the rule above took it
        // out of both takes of, but not the second, which copied both takes again: the word goes
        // from that copy of the first fork's other take too, and stays gone when the second fork
        // is undone.
        {"a word typed, forked across by the other writer, undone unaware of a second fork across holding the first, which is undone after",
         {on(1, type_at_word("jumps", 5, " Z")), Exchange{}, on(0, fork_across_from_word("quick", 5, 3)), Exchange{},
          On{1, revert(false)}, on(0, fork_across_from_the_start_through_the_next_node), Exchange{}, undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a word typed and undone knowing the other writer's fork across it, unaware of a second fork across holding the first",
         {on(0, type_at_word("jumps", 5, " Z")), Exchange{}, on(1, fork_across_from_word("quick", 5, 3)), Exchange{},
          undo_a, on(1, fork_across_from_the_start_through_the_next_node), Exchange{}},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ] seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ]} " dog" ])",
         fox_jumps_dog},
        // The other writer forked across the word's text twice, the second fork holding the
        // first one's choice point whole, and its writer undid the word unaware of both: it goes
        // from every take, the copy of the first fork's other take too; when the outer fork is
        // undone after, the word stays gone and the inner fork stays.
        {"a word typed, forked across twice by the other writer and undone unaware of the forks",
         {on(1, type_at_word("jumps", 5, " Z")), Exchange{}, on(0, fork_across_from_word("quick", 5, 3)),
          on(0, fork_across_from_the_start_through_the_next_node), On{1, revert(false)}, Exchange{}},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ] seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ]} " dog" ])",
         fox_jumps_dog},
        {"a word typed and undone while the other writer, unaware, forks across it twice",
         {on(0, type_at_word("jumps", 5, " Z")), Exchange{}, on(1, fork_across_from_word("quick", 5, 3)),
          on(1, fork_across_from_the_start_through_the_next_node), undo_a, Exchange{}},
         R"(seq[ alt{*seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ] seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} ]} " dog" ])",
         fox_jumps_dog},
        {"a word typed, forked across twice by the other writer, undone, and the outer fork undone",
         {on(1, type_at_word("jumps", 5, " Z")), Exchange{}, on(0, fork_across_from_word("quick", 5, 3)),
          on(0, fork_across_from_the_start_through_the_next_node), On{1, revert(false)}, Exchange{}, undo_a},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        {"a word typed and undone while the other writer forks across it twice, the outer fork undone",
         {on(0, type_at_word("jumps", 5, " Z")), Exchange{}, on(1, fork_across_from_word("quick", 5, 3)),
          on(1, fork_across_from_the_start_through_the_next_node), undo_a, Exchange{}, On{1, revert(false)}},
         R"(seq[ "The " alt{*seq[ "quick brown fox" para "jumps over" para "the" ] seq[ "quick brown fox" para "jumps over" para "the" ]} " dog" ])",
         fox_jumps_dog},
        // The paste, unaware of the move, cut the tail the Enter's undo gave back off with its
        // own: the tail still goes where the other writer put the Enter's line, at the top, out
        // of the paste's second line.
        {"an Enter undone and two lines pasted into its source while the other writer, unaware, moves its line to the top",
         {on(0, break_before_brown), Exchange{}, undo_a, On{0, one_step(paste_two_lines_before_quick)},
          on(1, move_the_second_line_to_the_top)},
         R"(seq[ para "brown foxThe P1" para "P2 quick " ])"},
        {"a line moved to the top while the other writer undoes the Enter that made it and pastes two lines into its source",
         {on(1, break_before_brown), Exchange{}, On{1, revert(false)}, On{1, one_step(paste_two_lines_before_quick)},
          on(0, move_the_second_line_to_the_top)},
         R"(seq[ para "brown foxThe P1" para "P2 quick " ])"},
        // The Enter's writer, having seen its undo, moved the paragraph up between the lines of
        // the other writer's paste, which that writer had moved in place unaware of the undo:
        // the tail stays in the paragraph its writer saw it in.
        {"an Enter undone while the other writer pastes two lines into the paragraph before, then moved up between them",
         {on(1, break_before_over), Exchange{}, On{0, one_step(paste_two_lines_before_brown)}, On{1, revert(false)},
          Exchange{}, on(0, type_after_the_dog), on(1, move_jumps_between_the_pasted_lines)},
         R"(seq[ "The quick P1" para "jumps over" para "P2 brown fox" para "the dog Z" ])", fox_jumps_dog},
        {"two lines pasted while the other writer undoes an Enter in the paragraph after, then moves it up between them",
         {on(0, break_before_over), Exchange{}, On{1, one_step(paste_two_lines_before_brown)}, undo_a, Exchange{},
          on(1, type_after_the_dog), on(0, move_jumps_between_the_pasted_lines)},
         R"(seq[ "The quick P1" para "jumps over" para "P2 brown fox" para "the dog Z" ])", fox_jumps_dog},
        // The undo gave fox back to the other writer's pasted line, where that writer's paste,
        // unaware of the undone one, had carried the end of the text: fox still goes where that
        // writer, unaware of the undo, moved the undone paste's line.
        {"a paste undone, its cut carried into the other writer's pasted line, while that writer moves its line to the top",
         {On{0, one_step(paste_two_lines_before_brown)}, On{1, one_step(paste_two_lines_before_fox_shown)}, Exchange{},
          On{1, revert(false)}, on(0, move_the_line_of_fox_to_the_top)},
         R"(seq[ para "foxThe quick P1" para "P2 brown " ])"},
        {"two lines pasted and the line of the other writer's paste into them moved to the top while that writer undoes its paste",
         {On{1, one_step(paste_two_lines_before_brown)}, On{0, one_step(paste_two_lines_before_fox_shown)}, Exchange{},
          undo_a, on(1, move_the_line_of_fox_to_the_top)},
         R"(seq[ para "foxThe quick P1" para "P2 brown " ])"},
        // The cut's line, moved up unaware of the undo, stood against the undo's delete of it,
        // and a later Enter at the start of the source carried the head on into a line of its
        // own: the tail goes into the cut's line where the mover put it, before that head, by
        // whichever writer's Enter and in whichever order the Enter's repair carried the tail.
        {"an Enter undone and Enter at the start of its source while the other writer types and moves its line up past the paragraph it cut",
         {on(0, break_before_over), Exchange{}, undo_a, on(0, break_before_jumps_at_its_start),
          on(1, type_and_move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox and the cat" para "over" para "" para "jumps " para "the dog" ])", fox_jumps_dog},
        {"typing and a line moved up past the paragraph it was cut from while the other writer undoes the Enter and presses Enter at the start of its source",
         {on(1, break_before_over), Exchange{}, On{1, revert(false)}, on(1, break_before_jumps_at_its_start),
          on(0, type_and_move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox and the cat" para "over" para "" para "jumps " para "the dog" ])", fox_jumps_dog},
        {"an Enter undone while the other writer presses Enter at the start of its source and moves its line up before the source's text",
         {on(0, break_before_over), Exchange{}, undo_a, on(1, break_before_jumps_at_its_start),
          on(1, move_the_line_of_over_up_before_jumps)},
         R"(seq[ "The quick brown fox" para "" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        {"Enter at the start of the source of the other writer's Enter and its line moved up before the source's text while that writer undoes it",
         {on(1, break_before_over), Exchange{}, On{1, revert(false)}, on(0, break_before_jumps_at_its_start),
          on(0, move_the_line_of_over_up_before_jumps)},
         R"(seq[ "The quick brown fox" para "" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        // The undo of the later Enter gave the tail back to the source anew, with the head.
        {"an Enter undone, then Enter at the start of its source undone too, while the other writer types and moves its line up past the paragraph it cut",
         {on(0, break_before_over), Exchange{}, undo_a, on(0, break_before_jumps_at_its_start), undo_a,
          on(1, type_and_move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox and the cat" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        {"typing and a line moved up past the paragraph it was cut from while the other writer undoes the Enter, presses Enter at the start of its source and undoes that",
         {on(1, break_before_over), Exchange{}, On{1, revert(false)}, on(1, break_before_jumps_at_its_start),
          On{1, revert(false)}, on(0, type_and_move_the_line_of_over_up_past_jumps)},
         R"(seq[ "The quick brown fox and the cat" para "over" para "jumps " para "the dog" ])", fox_jumps_dog},
        // The other writer's undo of its move of the Enter's paragraph to the top, unaware of the
        // Enter's undo, carried the paragraph and the Enter's line back to the end together: the
        // tail the Enter's undo gave back stays in the paragraph there.
        {"Enter at the start of the last paragraph while the other writer moves that paragraph to the top, both undone crossing",
         {on(0, break_before_the_dog), On{1, one_step(move_the_last_block_to_the_top)}, Exchange{}, undo_a,
          On{1, revert(false)}},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" para "" ])", fox_jumps_dog},
        {"the last paragraph moved to the top while the other writer presses Enter at its start, both undone crossing",
         {on(1, break_before_the_dog), On{0, one_step(move_the_last_block_to_the_top)}, Exchange{},
          On{1, revert(false)}, undo_a},
         R"(seq[ "The quick brown fox" para "jumps over" para "the dog" para "" ])", fox_jumps_dog},
        // The undo put jumps back between the paragraphs the fork took whole: into its take.
        {"jumps moved to the top as a block, the move undone unaware of the other writer's fork across from the fox's start to the dog's end",
         {On{0, one_step(move_jumps_to_the_top_as_a_block)}, Exchange{},
          on(1, fork_across_the_fox_to_the_end_of_the_dog), On{0, revert(false)}},
         R"(seq[ alt{*seq[ "The quick brown fox" para "jumps over" para "the lazy old dog" ] seq[ "The quick brown fox" para "the lazy old dog" ]} ])",
         fox_jumps_the_lazy_old_dog},
        // The choice point follows the lines the Enters cut off before it, not the fox moved in
        // after the dog.
        {"the first paragraph moved to the end as a block while the other writer forks the dog's last word and presses Enter before old",
         {on(0, move_the_fox_to_the_end), on(1, fork_the_last_word_of_the_dog),
          on(1, break_before_the_shown_old)},
         R"(seq[ "jumps over" para "the lazy " para "old " alt{"dog" *"dog"} para "The quick brown fox" ])",
         fox_jumps_the_lazy_old_dog},
        {"the first paragraph moved to the end as a block while the other writer forks the dog's last word and presses Enter twice before old",
         {on(0, move_the_fox_to_the_end), on(1, fork_the_last_word_of_the_dog),
          on(1, break_before_the_shown_old), on(1, break_before_the_shown_old)},
         R"(seq[ "jumps over" para "the lazy " para "" para "old " alt{"dog" *"dog"} para "The quick brown fox" ])",
         fox_jumps_the_lazy_old_dog},
    };
    for (const Case& c : cases) {
        for (const bool first_delivers_first : {true, false}) {
            if (!c.first_returns && !first_delivers_first) continue;
            SCOPED_TRACE(c.name + (first_delivers_first ? ", the first writer's edits arrive first"
                                                        : ", the second writer's edits arrive first"));
            std::vector<Peer> writers;
            if (c.base_by_a_third_peer) {
                const auto base = vorn::export_(peer_of(c.base(), 9).doc(), vorn::ExportMode::snapshot());
                ASSERT_TRUE(base);
                for (const vorn::PeerID writer : {1, 2}) {
                    auto opened = Peer::open(*base, writer);
                    ASSERT_TRUE(opened) << opened.error().message();
                    writers.push_back(std::move(*opened));
                }
            } else {
                writers.push_back(peer_of(c.base(), 1));
                writers.push_back(Peer::create(2));
                ASSERT_TRUE(writers[1].import(*vorn::export_(writers[0].doc(), vorn::ExportMode::snapshot())));
            }
            std::vector<UndoSetup> undos;
            for (const Peer& writer : writers) undos.push_back(undo_setup(writer.doc()));
            vorn::PeerID next_peer = 3;
            for (const Turn& turn : c.turns) {
                if (const auto* step = std::get_if<On>(&turn)) {
                    const auto made = step->step(writers[step->writer], undos[step->writer]);
                    ASSERT_TRUE(made) << made.error().message();
                } else if (const auto* reopen = std::get_if<Reopen>(&turn)) {
                    const auto saved = vorn::export_(writers[reopen->writer].doc(), vorn::ExportMode::snapshot());
                    ASSERT_TRUE(saved);
                    auto opened = Peer::open(*saved, next_peer++);
                    ASSERT_TRUE(opened) << opened.error().message();
                    undos[reopen->writer] = undo_setup(opened->doc());
                    writers[reopen->writer] = std::move(*opened);
                } else if (std::holds_alternative<Swap>(turn)) {
                    const auto to_second = vorn::export_(writers[0].doc(),
                                                         vorn::ExportMode::updates(writers[1].version_vector()));
                    const auto to_first = vorn::export_(writers[1].doc(),
                                                        vorn::ExportMode::updates(writers[0].version_vector()));
                    ASSERT_TRUE(to_second && to_first);
                    ASSERT_TRUE(writers[1].import(*to_second) && writers[0].import(*to_first));
                } else if (const auto* send = std::get_if<Send>(&turn)) {
                    Peer& to = writers[1 - send->writer];
                    const auto bytes = vorn::export_(writers[send->writer].doc(),
                                                     vorn::ExportMode::updates(to.version_vector()));
                    ASSERT_TRUE(bytes && to.import(*bytes));
                } else {
                    settle(writers[0], writers[1]);
                }
            }
            if (!c.first_returns) {
                const auto bytes = vorn::export_(writers[0].doc(),
                                                 vorn::ExportMode::updates(writers[1].version_vector()));
                ASSERT_TRUE(bytes && writers[1].import(*bytes));
                const auto doc = writers[1].document();
                ASSERT_TRUE(doc);
                EXPECT_EQ(shape(*doc), c.after);
                continue;
            }
            expect_both_settle_on(writers[0], writers[1], first_delivers_first, c.after);
        }
    }
}

// One writer presses Enter before brown, pastes two lines before fox in its copy and comments on
// fox; the other, unaware, pastes two lines before fox, whose copy keeps the word. Both writers
// hand the comment on to that copy: those are repairs, so the paste's undo, wherever it gives fox
// back, takes none of the comment with it.
TEST(MovedText, UndoingAPasteLeavesTheCommentRepairsHandedOnToItsCopy) {
    for (const bool paster_first : {true, false}) {
        SCOPED_TRACE(paster_first ? "the paster's edits arrive first" : "the other writer's edits arrive first");
        Peer writer = peer_of(fox(), 1);
        Peer paster = Peer::create(2);
        ASSERT_TRUE(paster.import(*vorn::export_(writer.doc(), vorn::ExportMode::snapshot())));
        UndoSetup writer_undo = undo_setup(writer.doc());
        UndoSetup paster_undo = undo_setup(paster.doc());
        ASSERT_TRUE(break_before_brown(writer));
        ASSERT_TRUE(paste_lines_before("fox", "Q1", "Q2 ")(writer, writer_undo));
        ASSERT_TRUE(comment_word("fox")(writer));
        ASSERT_TRUE(paste_lines_before("fox", "P1", "P2 ")(paster, paster_undo));
        if (paster_first) {
            settle(paster, writer);
        } else {
            settle(writer, paster);
        }
        ASSERT_TRUE(revert(false)(paster, paster_undo));
        settle(writer, paster);
        const auto doc = writer.document();
        ASSERT_TRUE(doc);
        const std::string shown = shape(*doc);
        std::smatch found;
        ASSERT_TRUE(std::regex_search(shown, found, std::regex(R"~("([^"]*)fox[^"]*"<comment (\d+)\.\.(\d+)>)~")))
            << shown;
        const size_t fox_at = utf8_char_count(found[1].str());
        EXPECT_LE(std::stoul(found[2].str()), fox_at) << shown;
        EXPECT_GE(std::stoul(found[3].str()), fox_at + 3) << shown;
        const auto other = paster.document();
        ASSERT_TRUE(other);
        EXPECT_EQ(*doc, *other);
    }
}

// Nobody repaired the file's crossing edits: one writer's join, undone, and the other's move,
// unseen by the undo, of the paragraph after the joined break to the top. The break the undo
// brought back goes, on opening the file, where the move put the old one, as for a peer that took
// the edits live; the same when the file is opened again.
TEST(MovedText, OpeningAFileMergedWithoutRepairsPlacesTheBreakAnUndoBroughtBack) {
    const Document base = document(seq(100, {text(1, "The quick brown fox"), para(2),
                                             text(3, "jumps over"), para(4), text(5, "the dog")}));
    Peer joiner = peer_of(base, 1);
    UndoSetup undo = undo_setup(joiner.doc());
    Peer mover = Peer::create(2);
    ASSERT_TRUE(mover.import(*vorn::export_(joiner.doc(), vorn::ExportMode::snapshot())));
    ASSERT_TRUE(joiner.break_text(id(5), 4, MarkerKind::para()));
    settle(joiner, mover);
    ASSERT_TRUE(revert(false)(joiner, undo));
    ASSERT_TRUE(joiner.delete_node(id(4)));
    ASSERT_TRUE(revert(false)(joiner, undo));
    ASSERT_TRUE(mover.move_siblings(id(4), id(5), id(1)));
    ASSERT_TRUE(mover.move_siblings(id(4), id(4), id(1)));

    const vorn::VornDoc merged = vorn::VornDoc::new_doc();
    for (const Peer* writer : {&joiner, &mover}) {
        const auto updates =
            vorn::export_(writer->doc(), vorn::ExportMode::updates(vorn::VersionVector{}));
        ASSERT_TRUE(updates && vorn::import(merged, *updates));
    }
    const auto file = vorn::export_(merged, vorn::ExportMode::snapshot());
    ASSERT_TRUE(file);
    settle(joiner, mover);
    const auto live = joiner.document();
    ASSERT_TRUE(live);
    EXPECT_EQ(shape(*live), R"(seq[ "the dog" para "The quick brown fox" para "jumps over" ])");

    auto opened = Peer::open(*file, 3);
    ASSERT_TRUE(opened) << opened.error().message();
    const auto doc = opened->document();
    ASSERT_TRUE(doc);
    EXPECT_EQ(shape(*doc), shape(*live));
    const auto saved = vorn::export_(opened->doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(saved);
    auto again = Peer::open(*saved, 4);
    ASSERT_TRUE(again);
    const auto reopened = again->document();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened, *doc);
}

// A writer types at the start of a text while another, unaware, presses Enter there (which moves
// the whole text into a new paragraph) and undoes it: the typing stays before the text the undo
// gives back, in either order of delivery and whichever writer's id is higher. Fails today when
// the typist's id is the higher: the undo's text and the typing both follow nothing in the
// source, and the ids alone order them; the same when the mover saw the typing before undoing,
// as the undo puts the text back at the source's start.
TEST(MovedText, TypingAtTheStartOfATextStaysBeforeWhatAnUndoneEnterThereGivesBack) {
    const Edit type_x_at_the_start_and_y_before_brown = [](Peer& p) -> Result<void> {
        TRY(p.insert_text(id(1), 0, "X"));
        return p.insert_text(id(1), 11, "Y");
    };
    const Edit break_before_the = [](Peer& p) { return drop_value(p.break_text(id(1), 0, MarkerKind::para())); };
    for (const size_t typist : {0u, 1u}) {
        for (const bool typist_delivers_first : {true, false}) {
            for (const bool mover_sees_the_typing : {false, true}) {
                SCOPED_TRACE(testing::Message() << "typist " << typist << ", delivers first " << typist_delivers_first
                                                << ", mover sees the typing " << mover_sees_the_typing);
                std::vector<Peer> writers;
                writers.push_back(peer_of(fox(), 1));
                writers.push_back(Peer::create(2));
                ASSERT_TRUE(writers[1].import(*vorn::export_(writers[0].doc(), vorn::ExportMode::snapshot())));
                Peer& typing = writers[typist];
                Peer& mover = writers[1 - typist];
                UndoSetup undo = undo_setup(mover.doc());
                ASSERT_TRUE(type_x_at_the_start_and_y_before_brown(typing));
                ASSERT_TRUE(break_before_the(mover));
                if (mover_sees_the_typing) settle(typing, mover);
                const auto undone = mover.revert_step(undo, false);
                ASSERT_TRUE(undone && *undone);
                expect_both_settle_on(typing, mover, typist_delivers_first,
                                      R"(seq[ "XThe quick Ybrown fox" ])");
            }
        }
    }
}

// The text a reader sees: every text of the tree, choice points by their take in use.
void visible_text(const Document& doc, const DocNode& node, std::string& out) {
    if (const auto* text = node.get<TextNode>()) {
        out += text->text.str();
        return;
    }
    if (const auto* alt = node.get<AltNode>()) {
        const auto active = doc.configuration.find(alt->id);
        for (const DocNode& take : alt->children) {
            if (active != doc.configuration.end() && active->second == take.id()) visible_text(doc, take, out);
        }
        return;
    }
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children) visible_text(doc, child, out);
    }
}

std::vector<std::pair<Ulid, uint64_t>> texts_of(const Document& doc) {
    std::vector<std::pair<Ulid, uint64_t>> texts;
    std::vector<const DocNode*> pending{&doc.root};
    while (!pending.empty()) {
        const DocNode* node = pending.back();
        pending.pop_back();
        if (const auto* text = node->get<TextNode>()) texts.emplace_back(text->id, text->text.char_count());
        if (const auto* alt = node->get<AltNode>()) {
            // Only what shows is typed into.
            const auto active = doc.configuration.find(alt->id);
            for (const DocNode& take : alt->children) {
                if (active != doc.configuration.end() && active->second == take.id()) pending.push_back(&take);
            }
        } else if (const auto* children = node->children()) {
            for (const DocNode& child : *children) pending.push_back(&child);
        }
    }
    return texts;
}

// Typed characters are each one of a kind, so that a lost or doubled one shows.
std::string typed_character(char32_t c) {
    std::string out;
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
    return out;
}

// With `undo`, the writer also undoes and redoes its own steps.
void random_step(Peer& peer, bool moves, UndoSetup* undo, RandomDocuments& random,
                 char32_t& next_typed) {
    if (undo) {
        if (const size_t pick = random.below(5); pick < 2) {
            ASSERT_TRUE(peer.revert_step(*undo, pick == 1));
            return;
        }
    }
    const auto doc = peer.document();
    ASSERT_TRUE(doc);
    const auto texts = texts_of(*doc);
    const auto [node, len] = texts[random.below(texts.size())];
    const uint64_t at = random.below(len + 1);
    switch (moves ? random.below(6) : 3) {
        case 0:
            (void)peer.break_text(node, at, MarkerKind::para());
            break;
        case 1:
            (void)peer.fork_text(node, at, at + random.below(len - at + 1));
            break;
        case 2: {
            const std::vector<DocNode> pasted{TextNode{Ulid{8, random.rng()()}, Rope("p")},
                                              MarkerNode{Ulid{8, random.rng()()}, MarkerKind::para()}};
            (void)peer.paste_nodes(node, at, pasted, {}, {});
            break;
        }
        default:
            ASSERT_TRUE(peer.insert_text(node, at, typed_character(next_typed++)));
    }
}

// `movers`: how many of the writers make structure edits; `writers`: how many there are, drawn
// from the seed when not given. With `undoes` the first writer undoes and redoes too, and its own
// typed characters may then be gone, but never another writer's.
std::optional<std::string> moved_typing_holds(uint32_t seed, size_t movers,
                                              std::optional<size_t> writers = std::nullopt,
                                              bool undoes = false) {
    RandomDocuments random(seed);
    const size_t drawn = 2 + random.below(2);
    const size_t count = writers.value_or(drawn);
    std::vector<Peer> peers;
    peers.push_back(peer_of(document(seq(100, {text(1, "one two three"), para(2), text(3, "four five")})), 1));
    const auto snapshot = vorn::export_(peers.front().doc(), vorn::ExportMode::snapshot());
    for (size_t i = 1; i < count; ++i) {
        peers.push_back(Peer::create(i + 1));
        if (!peers.back().import(*snapshot)) return "a peer refused the snapshot";
    }
    char32_t next_typed = 0x4E00;
    // What the writers who never undo typed.
    std::vector<char32_t> typed_by_others;
    std::optional<UndoSetup> undo;
    if (undoes) undo = undo_setup(peers.front().doc());
    const auto deliver = [&](Peer& from, Peer& to) {
        const auto bytes = vorn::export_(from.doc(), vorn::ExportMode::updates(to.version_vector()));
        return bytes && to.import(*bytes);
    };
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < count; ++i) {
            const char32_t before = next_typed;
            for (size_t n = random.below(4); n > 0; --n)
                random_step(peers[i], i < movers, i == 0 && undo ? &*undo : nullptr, random,
                            next_typed);
            if (i > 0) {
                for (char32_t c = before; c < next_typed; ++c)
                    typed_by_others.push_back(c);
            }
        }
        for (size_t n = random.below(3); n > 0; --n) {
            const size_t from = random.below(count);
            const size_t to = (from + 1 + random.below(count - 1)) % count;
            if (!deliver(peers[from], peers[to])) return "an import failed";
        }
    }
    for (int round = 0; round < 10; ++round) {
        for (size_t from = 0; from < count; ++from) {
            for (size_t to = 0; to < count; ++to) {
                if (from != to && !deliver(peers[from], peers[to])) return "an import failed";
            }
        }
    }
    const auto first = peers.front().document();
    if (!first) return "the document does not read";
    for (const Peer& peer : peers) {
        const auto doc = peer.document();
        if (!doc || *doc != *first) return "the peers differ";
    }
    std::string seen;
    visible_text(*first, first->root, seen);
    for (char32_t c = 0x4E00; c < next_typed; ++c) {
        const std::string typed = typed_character(c);
        size_t times = 0;
        for (size_t at = seen.find(typed); at != std::string::npos; at = seen.find(typed, at + 1)) ++times;
        const bool others = std::ranges::find(typed_by_others, c) != typed_by_others.end();
        if (times > 1 || (times == 0 && (!undoes || others)))
            return "a typed character shows " + std::to_string(times) + " times";
    }
    return std::nullopt;
}

TEST(MovedText, TypingAcrossAnotherWritersStructureEditsSurvivesExactlyOnce) {
    expect_seeds_hold("PENLOFT_MOVED_TEXT_SEEDS", 300, [](uint32_t seed) { return moved_typing_holds(seed, 1); });
}

// The moving writer undoes and redoes its steps meanwhile: what the others typed survives it.
TEST(MovedText, UndoingAStructureEditNeverTakesAnotherWritersTyping) {
    expect_seeds_hold("PENLOFT_UNDONE_MOVE_SEEDS", 200, [](uint32_t seed) {
        return moved_typing_holds(seed, 1, std::nullopt, true);
    });
}

// Seeds on which two writers wrapped the same take in a seq at once and typed text hung in the
// seq that lost the take.
TEST(MovedText, SeedsWhereTwoWritersWrappedOneTakeKeepTheirTyping) {
    for (const uint32_t seed : {
             53,   82,   164,  180,  192,  218,  242,  252,  258,  354,  381,  429,
             444,  456,  515,  520,  549,  552,  572,  610,  701,  702,  724,  726,
             877,  885,  1140, 1185, 1198, 1203, 1237, 1271, 1313, 1406, 1544, 1564,
             1641, 1667, 1686, 1745, 1755, 1772, 1788, 1808, 1891, 1948,
         }) {
        const clock::SeededIds ids(seed);
        EXPECT_EQ(moved_typing_holds(seed, 3), std::nullopt) << "seed " << seed;
    }
}

// Seeds with every writer moving text on which two repairs, or a repair and a move, each copied
// one typed character, a copy that had to go had moved on, or (2252) three moves each kept
// their copy against one of the others and lost it against another.
TEST(MovedText, SeedsWhereRepairsRacedKeepEveryTypedCharacterOnce) {
    constexpr uint32_t seeds[] = {
        27,   34,   36,   67,   69,   74,   76,   84,   85,   87,   112,  116,  174,  175,  190,
        215,  257,  263,  273,  284,  287,  308,  322,  333,  362,  367,  369,  389,  416,  435,
        487,  488,  550,  558,  559,  578,  586,  599,  618,  631,  639,  659,  727,  735,  773,
        774,  785,  842,  883,  895,  897,  921,  957,  969,  981,  1001, 1004, 1006, 1034, 1046,
        1049, 1057, 1062, 1063, 1106, 1114, 1133, 1230, 1233, 1235, 1244, 1258, 1285, 1293, 1328,
        1344, 1371, 1379, 1399, 1460, 1473, 1487, 1536, 1542, 1556, 1559, 1575, 1585, 1610, 1614,
        1618, 1629, 1670, 1673, 1683, 1706, 1721, 1746, 1803, 1809, 1812, 1846, 1857, 1872, 1890,
        1903, 1913, 1915, 1926, 1928, 1959, 1971, 2252};
    for (const uint32_t seed : seeds) {
        const clock::SeededIds ids(seed);
        if (const auto fault = moved_typing_holds(seed, 3))
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
    }
}

// Seeds on which the mover's undo and redo lost another writer's typing: words carried out of a
// seq the step had wrapped a take in went into the other take, words carried into a text that a
// later undo deleted went with it, and an older step's revert took a carried character for one
// of its own; (7882) undoing a redo doubled a stretch that a later paste's undo had given
// back; (28951, 59687) a redo that moved text again was no move, so that undoing it gave
// another writer's words back as the mover's own, which the next undo then took; and (64767) a
// redo that put words into the text it remade shifted the places a later redo took from there;
// (41937, 52195) a redo took given-back characters that the writer's own undo of an older step
// had deleted for another writer's deletion, and left them out of the text it remade; (747,
// 2382) a writer who had the paste but not its undo kept repairing from the note the redo wrote
// again, into the text the undo had deleted; (374) typing that a writer who had a fork but not
// its undo repaired into the fork's texts was taken again by the redo of the fork; (588) the
// copy of a doubled repair that had to go had moved on into a text the undo deleted, and out of
// it again; (1248) a writer who had the fork but not its undo repaired what the mover's own
// repair had copied, and the undo carried that second copy out of the fork's texts; (1702,
// 2539) two writers' repairs of one move each copied a character, and the mover's undo and redo
// had ended its record of the move before the second repair arrived.
TEST(MovedText, SeedsWhereUndoLostOrDoubledTypingKeepItOnce) {
    for (const uint32_t seed :
         {871,  897,  905,  1139,  1244,  1390,  1632,  1922,  1989, 2142, 2936, 3064, 3239, 3530,
          3771, 7882, 28951, 59687, 64767, 41937, 52195, 747,  2382, 374,  588,  1248, 1702, 2539}) {
        const clock::SeededIds ids(seed);
        if (const auto fault = moved_typing_holds(seed, 1, std::nullopt, true))
            ADD_FAILURE() << "seed " << seed << ": " << *fault;
    }
}

// A few hundred seeds here; thousands by hand with PENLOFT_ALL_MOVE_SEEDS="first count" and
// PENLOFT_TWO_MOVER_SEEDS="first count".
TEST(MovedText, TypingSurvivesExactlyOnceWhenEveryWriterMovesText) {
    expect_seeds_hold("PENLOFT_ALL_MOVE_SEEDS", 100,
                      [](uint32_t seed) { return moved_typing_holds(seed, 3); });
}

TEST(MovedText, TypingSurvivesExactlyOnceWhenBothOfTwoWritersMoveText) {
    expect_seeds_hold("PENLOFT_TWO_MOVER_SEEDS", 100,
                      [](uint32_t seed) { return moved_typing_holds(seed, 2, 2); });
}

// A document pasted whole into a new window, as a writer starts one: one writer forks across
// from a word of its first paragraph into its last, the other forks the last word of the first
// and then across the second and the last whole, taking the last text into its take. The outer
// choice point holds the inner one after its own copy, with the paragraphs both took whole, in
// either order of the writers' peer ids and of arrival.
TEST(MovedText, ForksAcrossOneTakingTheLastTextWholeKeepTheirWordsInOrderInAPastedDocument) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{361, 19}, {19, 361}};
    for (const auto& [outer_id, inner_id] : peer_ids) {
        for (const bool outer_delivers_first : {true, false}) {
            SCOPED_TRACE("peers " + std::to_string(outer_id) + " and " + std::to_string(inner_id) +
                         (outer_delivers_first ? ", the outer fork first" : ", the inner fork first"));
            auto outer = Peer::open(*base, outer_id);
            auto inner = Peer::open(*base, inner_id);
            ASSERT_TRUE(outer && inner);
            const auto first = shown_word(*outer, "S001", 0);
            const auto second = shown_word(*outer, "S005", 0);
            const auto last = shown_word(*outer, "S008", 0);
            ASSERT_TRUE(first && second && last);
            ASSERT_TRUE(outer->fork_across(first->node, 10, last->node, 4));
            ASSERT_TRUE(inner->fork_text(first->node, 15, 19));
            ASSERT_TRUE(inner->fork_across(second->node, 0, last->node, 19));
            expect_both_settle_on(
                *outer, *inner, outer_delivers_first,
                R"(seq[ "S001 S002 " alt{*seq[ alt{*seq[ "S003 " alt{"S004" *"S004"} para "S005 S006 S007" para "S008" ] seq[ "S003 S004" para "S005 S006 S007" para "S008" ]} " S009 S010 S011" ] seq[ "S005 S006 S007" para "S008 S009 S010 S011" ]} ])");
        }
    }
}

// A writer pastes two lines and undoes the paste, then forks in the text the undo gave the tail
// back to; the other writer, who saw none of it, types in that text: the typing keeps its place
// among the words that writer saw, out of the fork that never held them, on a pasted document
// under both orders of the peer ids and both orders of delivery.
TEST(MovedText, TypingUnawareOfAnUndonePasteKeepsItsPlaceBesideAForkOfTheTailGivenBack) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    const auto at_word = [](std::string word, size_t past, std::string typed) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            return p.insert_text(at->node, at->offset + past, typed);
        };
    };
    const auto paste_two_lines_before = [](std::string word, std::string first, std::string second) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            TRY(p.insert_text(at->node, at->offset, first));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), second};
            return drop_value(p.break_into_lines(at->node, at->offset + first.size(), std::span(&line, 1)));
        };
    };
    const Edit type_and_fork = [=](Peer& p) -> Result<void> {
        TRY(at_word("S003", 0, "A001 ")(p));
        return fork_word("S001")(p);
    };
    const Edit type_and_fork_undone = [=](Peer& p) -> Result<void> {
        TRY(at_word("S003", 4, " A003")(p));
        UndoSetup undo = undo_setup(p.doc());
        TRY(fork_word("A003")(p));
        return revert(false)(p, undo);
    };
    struct Case {
        std::string name;
        // Made unaware of each other, and seen by both before the rest.
        Edit other_first;
        std::vector<MoverStep> mover_first;
        std::vector<MoverStep> mover;
        Edit other;
        std::string after;
    };
    const std::vector<Case> cases{
        // The typing lay past the fork's stretch only by the ids of two changes that never saw
        // each other: it was typed after the forked word, ahead of the word after it.
        {"a paste before the paragraph undone and its last word but one forked, while the other writer types after that word",
         at_word("S010", 4, " B001"),
         {},
         {one_step(paste_two_lines_before("S008", "A005 A006", "A007 ")), revert(false), mover_edit(fork_word("S010"))},
         at_word("S010", 4, " B002"),
         R"(seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "S008 S009 " alt{"S010" *"S010"} " B002 B001 S011" ])"},
        // The paste's first line stayed out of the other writer's fork of the word after it,
        // ahead of the tail, which the undo gives back after what that writer typed there.
        {"a paste before the word the other writer forked, undone, while that writer types after the paste's first line",
         type_and_fork,
         {one_step(paste_two_lines_before("S001", "B001 B002", "B003 "))},
         {revert(false)},
         at_word("B002", 4, " A003"),
         R"(seq[ alt{"S001" *"S001"} " A003 S002 A001 S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ])"},
        // So too when the paste's writer then forks a word of that tail: it keeps the typing out.
        {"a paste before the word the other writer forked, undone and a word of its tail forked, while that writer types after the paste's first line",
         type_and_fork,
         {one_step(paste_two_lines_before("S001", "B001 B002", "B003 "))},
         {revert(false), mover_edit(fork_word("S003"))},
         at_word("B002", 4, " A003"),
         R"(seq[ alt{"S001" *"S001"} " A003 S002 A001 " alt{"S003" *"S003"} " S004" para "S005 S006 S007" para "S008 S009 S010 S011" ])"},
        // The second undo gives the tail's first words back anew and its end as the first undo
        // did: the other writer's words, put after that end once it had the first undo, stay
        // after the tail, not put ahead of it as if typed at the cut unaware of the tail.
        {"a paste before the second word undone, redone and undone again, while the other writer types after the third, forks that word and undoes the fork",
         type_and_fork_undone,
         {one_step(paste_two_lines_before("S002", "B001 B002", "B003 ")), revert(false)},
         {revert(true), revert(false)},
         at_word("S011", 4, " A009"),
         R"(seq[ "S001 S002 S003 A003 S004" para "S005 S006 S007" para "S008 S009 S010 S011 A009" ])"},
    };
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{728, 102}, {102, 728}};
    for (const Case& c : cases) {
        for (const auto& [mover_id, other_id] : peer_ids) {
            for (const bool mover_delivers_first : {true, false}) {
                SCOPED_TRACE(c.name + ", peers " + std::to_string(mover_id) + " and " + std::to_string(other_id) +
                             (mover_delivers_first ? ", the mover's edits first" : ", the other writer's edits first"));
                auto mover = Peer::open(*base, mover_id);
                auto other = Peer::open(*base, other_id);
                ASSERT_TRUE(mover && other);
                UndoSetup undo = undo_setup(mover->doc());
                const auto made_first = c.other_first(*other);
                ASSERT_TRUE(made_first) << made_first.error().message();
                for (const MoverStep& step : c.mover_first) {
                    const auto made = step(*mover, undo);
                    ASSERT_TRUE(made) << made.error().message();
                }
                settle(*other, *mover);
                for (const MoverStep& step : c.mover) {
                    const auto made = step(*mover, undo);
                    ASSERT_TRUE(made) << made.error().message();
                }
                const auto made_other = c.other(*other);
                ASSERT_TRUE(made_other) << made_other.error().message();
                expect_both_settle_on(*mover, *other, mover_delivers_first, c.after);
            }
        }
    }
}

// A writer forks while the other, unaware, types a word, which reaches the fork's writer, and
// then another after that one: the second follows the first wherever the repairs put it, under
// both orders of the peer ids and of delivery.
TEST(MovedText, TypingAfterAWordARepairCarriedIntoATakeFollowsItThere) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    struct Case {
        std::string name;
        Edit fork;
        Edit first_word;
        // Made by the fork's writer once the first word reached it.
        Edit fork_again;
        Edit second_word;
        std::string after;
    };
    const std::vector<Case> cases{
        {"the last word of a paragraph forked and words typed after it",
         fork_word("S007"), type_after("S007", " B001"), {}, type_after("B001", " B003"),
         R"(seq[ "S001 S002 S003 S004" para "S005 S006 " alt{"S007" *"S007 B001 B003"} para "S008 S009 S010 S011" ])"},
        // The fork's repair carried the first word into the tail it cut, where the fork across
        // took it on: a repair that reads the fork from its note, holding no copy of that word,
        // put the second word before the text the fork across took, as if typed ahead of it.
        {"a word forked and words typed after the next, of which the fork's writer forks across from the first to the last paragraph",
         fork_word("S002"), type_before_word("S003", "B001 "), fork_across("B001", "S011"), type_before_word("S003", "B002 "),
         R"(seq[ "S001 " alt{"S002" *"S002"} " " alt{*seq[ "B001 B002 S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ] seq[ "B001 S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ]} ])"},
    };
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{982, 271}, {271, 982}};
    for (const Case& c : cases) {
        for (const auto& [forker_id, typist_id] : peer_ids) {
            for (const bool forker_delivers_first : {true, false}) {
                SCOPED_TRACE(c.name + ", peers " + std::to_string(forker_id) + " and " + std::to_string(typist_id) +
                             (forker_delivers_first ? ", the fork's writer delivers first" : ", the typist delivers first"));
                auto forker = Peer::open(*base, forker_id);
                auto typist = Peer::open(*base, typist_id);
                ASSERT_TRUE(forker && typist);
                ASSERT_TRUE(c.fork(*forker));
                ASSERT_TRUE(c.first_word(*typist));
                const auto typed = vorn::export_(typist->doc(), vorn::ExportMode::updates(forker->version_vector()));
                ASSERT_TRUE(typed && forker->import(*typed));
                if (c.fork_again) {
                    ASSERT_TRUE(c.fork_again(*forker));
                }
                ASSERT_TRUE(c.second_word(*typist));
                expect_both_settle_on(*forker, *typist, forker_delivers_first, c.after);
            }
        }
    }
}

// Writers' structure edits that cross, on a document pasted into a new session, where the repair
// may read the last text before the first: each case under both orders of the peer ids and both
// orders of delivery.
TEST(MovedText, CrossingEditsInAPastedDocumentKeepTheirWordsInOrder) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    // As a writer pastes two lines before the word: the first typed, the second broken off with
    // the tail.
    const auto paste_two_lines_before = [](std::string word, std::string first, std::string second) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            TRY(p.insert_text(at->node, at->offset, first));
            const std::pair<MarkerKind, std::string_view> line{MarkerKind::para(), second};
            return drop_value(p.break_into_lines(at->node, at->offset + first.size(), std::span(&line, 1)));
        };
    };
    const auto break_before = [](std::string word) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto at = shown_word(p, word, 0);
            if (!at) return std::unexpected(Error::Malformed{"no " + word});
            return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
        };
    };
    const auto fork_words = [](std::string from, std::string to) -> Edit {
        return [=](Peer& p) -> Result<void> {
            const auto start_at = shown_word(p, from, 0);
            const auto end_at = shown_word(p, to, 0);
            if (!start_at || !end_at) return std::unexpected(Error::Malformed{"no " + from + " or " + to});
            return drop_value(p.fork_text(start_at->node, start_at->offset, end_at->offset + to.size()));
        };
    };
    // As a block move of the first paragraph below the second does it: its break goes in front
    // of it, then both before the break after the second.
    const Edit move_the_first_paragraph_below_the_second = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 4)
            return std::unexpected(Error::Malformed{"no second break"});
        const auto& children = *doc->root.children();
        const Ulid first = children[0].id();
        const Ulid marker = children[1].id();
        const Ulid second_break = children[3].id();
        TRY(p.move_siblings(marker, marker, first));
        return p.move_siblings(marker, first, second_break);
    };
    const auto both = [](Edit a, Edit b) -> Edit {
        return [=](Peer& p) -> Result<void> {
            TRY(a(p));
            return b(p);
        };
    };
    // As a block move of the second paragraph to the end does it, and then a join of the last
    // paragraph, which now follows the first, to it.
    const Edit move_the_second_paragraph_last_and_join_the_first_to_the_next =
        [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 4)
            return std::unexpected(Error::Malformed{"no second break"});
        const auto& children = *doc->root.children();
        const Ulid second = children[2].id();
        const Ulid marker = children[1].id();
        const Ulid second_break = children[3].id();
        TRY(p.move_siblings(marker, second, std::nullopt));
        return p.delete_node(second_break);
    };
    // As a join of the second paragraph to the first does it, and then a block move of the
    // joined paragraph to the end: its break goes in front of it, then both last.
    const Edit join_the_second_paragraph_to_the_first_and_move_it_last =
        [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 4)
            return std::unexpected(Error::Malformed{"no second break"});
        const auto& children = *doc->root.children();
        const Ulid first = children[0].id();
        const Ulid second = children[2].id();
        const Ulid second_break = children[3].id();
        TRY(p.delete_node(children[1].id()));
        TRY(p.move_siblings(second_break, second_break, first));
        return p.move_siblings(second_break, second, std::nullopt);
    };
    // As block moves of the last paragraph to the top and then of the second below it do them:
    // each paragraph's break goes behind it.
    const Edit move_the_last_paragraph_first_and_the_second_after_it = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 5)
            return std::unexpected(Error::Malformed{"no second break"});
        const auto& children = *doc->root.children();
        const Ulid first = children[0].id();
        const Ulid first_break = children[1].id();
        const Ulid second = children[2].id();
        const Ulid second_break = children[3].id();
        TRY(p.move_siblings(second_break, children.back().id(), first));
        TRY(p.move_siblings(second_break, second_break, first));
        return p.move_siblings(first_break, second, second_break);
    };
    // As block moves of the last paragraph above the second and then of the second back above
    // it do them: the order the writer saw, under new keys.
    const Edit move_the_last_paragraph_above_the_second_and_back = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 5)
            return std::unexpected(Error::Malformed{"no second break"});
        const auto& children = *doc->root.children();
        const Ulid first_break = children[1].id();
        const Ulid second = children[2].id();
        const Ulid second_break = children[3].id();
        TRY(p.move_siblings(second_break, children[4].id(), first_break));
        return p.move_siblings(first_break, second, second_break);
    };
    // As a block move of the paste's second line, with the break before it, up above its first
    // line does it, the second line running on to the last break.
    const Edit move_the_pasted_second_line_above_the_first = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 5)
            return std::unexpected(Error::Malformed{"no pasted line"});
        const auto& children = *doc->root.children();
        return p.move_siblings(children[3].id(), children[children.size() - 3].id(), children[1].id());
    };
    // As a block move of the last line, which an Enter before the last paragraph's second word
    // broke off, up above the second paragraph does it, and then a join of the second paragraph
    // to that line.
    const Edit move_the_last_line_above_the_second_paragraph_and_join_it = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 7)
            return std::unexpected(Error::Malformed{"no broken-off line"});
        const auto& children = *doc->root.children();
        const Ulid second = children[2].id();
        const Ulid line_break = children[5].id();
        TRY(p.move_siblings(children[6].id(), children[6].id(), second));
        TRY(p.move_siblings(line_break, line_break, second));
        return p.delete_node(line_break);
    };
    // As a block move of the paste's second line up above the first line does it, when the paste
    // went into the first paragraph: the line, then the break behind it.
    const Edit move_the_second_line_above_the_first = [](Peer& p) -> Result<void> {
        const auto doc = p.document();
        if (!doc || doc->root.children()->size() < 3)
            return std::unexpected(Error::Malformed{"no pasted line"});
        const auto& children = *doc->root.children();
        const Ulid first = children[0].id();
        const Ulid line_break = children[1].id();
        TRY(p.move_siblings(children[2].id(), children[2].id(), first));
        return p.move_siblings(line_break, line_break, first);
    };
    struct Case {
        std::string name;
        Edit first;
        Edit second;
        std::string after;
        // Made by the first writer and seen by both before their edits.
        Edit shared = {};
    };
    const std::vector<Case> cases{
        // The paste's tail took the paragraph's words, of which the word fork, unaware of it, cut
        // the second: the fork across took the paragraph's text whole, and the choice point and
        // the rest of its text go on after the paste's copy of the first word, which that fork
        // left outside its take.
        {"a word forked while the other writer pastes two lines before the word before it and forks across from the start to the last line",
         fork_word("S009"),
         both(paste_two_lines_before("S008", "B001 B002", "B003 "), fork_across("S001", "B003")),
         R"(seq[ alt{*seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "B001 B002" para "B003" ] seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "B001 B002" para "B003" ]} " S008 " alt{"S009" *"S009"} " S010 S011" ])"},
        // The fork across saw the first paste and took its source paragraph whole with the head
        // of the paste's tail; the other writer's paste there, unaware of both, lies bare in the
        // take, and the rest of the tail, whose copies won past the cut, stays after the choice
        // point.
        {"two lines pasted twice and a fork across from the first paragraph to the first paste's second line, while the other writer pastes two lines before the paragraph's first word",
         both(both(paste_two_lines_before("S009", "A001 A002", "A003 "), type_before_word("S011", "A004 ")),
              both(fork_across("S003", "A003"), paste_two_lines_before("A004", "A005 A006", "A007 "))),
         paste_two_lines_before("S008", "C002 C003", "C004 "),
         R"(seq[ "S001 S002 " alt{*seq[ "S003 S004" para "S005 S006 S007" para "C002 C003" para "C004 S008 A001 A002" para "A003" ] seq[ "S003 S004" para "S005 S006 S007" para "S008 A001 A002" para "A003" ]} " S009 S010 A005 A006" para "A007 A004 S011" ])"},
        // The Enter's tail follows the paste's copy of the word before its cut to the text the
        // later Enter carried it on to, and the fork of that whole tail goes with it.
        {"two lines pasted before the first word and an Enter before the second, while the other writer presses Enter before the third and forks the text it cut off",
         both(paste_two_lines_before("S001", "C001 C002", "C003 "), break_before("S002")),
         both(break_before("S003"), fork_words("S003", "S004")),
         R"(seq[ "C001 C002" para "C003 S001 " para "S002 " para alt{*"S003 S004" "S003 S004"} para "S005 S006 S007" para "S008 S009 S010 S011" ])"},
        // The paste's first line lay ahead of the paste's cut, which took the word the other
        // writer forked: it stays in the first paragraph, out of that fork's take, whose
        // copies of the word won over the paste's.
        {"two lines pasted before the first word and a fork of the paste's first word, while the other writer forks the first word",
         both(paste_two_lines_before("S001", "A002 A003", "A004 "), fork_word("A002")),
         fork_word("S001"),
         R"(seq[ alt{"S001" *"S001"} alt{"A002" *"A002"} " A003" para "A004  S002 S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ])"},
        // Typed after the paste, right after its first line: it stays with that line too.
        {"two lines pasted before the first word and a word typed after the paste's first line, while the other writer forks the first three words",
         both(paste_two_lines_before("S001", "B001 B002", "B003 "), type_after("B002", " B005")),
         fork_words("S001", "S003"),
         R"(seq[ alt{"S001 S002 S003" *"S001 S002 S003"} "B001 B002 B005" para "B003  S004" para "S005 S006 S007" para "S008 S009 S010 S011" ])"},
        // Across paragraphs the first line goes into the take ahead of the word, with the last
        // text's head of the fork across.
        {"two lines pasted before the second paragraph's first word, while the other writer forks across from the first paragraph to that word",
         paste_two_lines_before("S005", "A001 A002", "A003 "),
         fork_across("S002", "S005"),
         R"(seq[ "S001 " alt{*seq[ "S002 S003 S004" para "A001 A002S005" ] seq[ "S002 S003 S004" para "S005" ]} "" para "A003  S006 S007" para "S008 S009 S010 S011" ])"},
        // The forked word is the paste writer's own: left in the source, the paste's first line
        // would come after it, so it goes ahead of the word into the take shown.
        {"two lines pasted before a word of the writer's own, while the other writer forks that word",
         paste_two_lines_before("A003", "A004 A005", "A006 "),
         fork_word("A003"),
         R"(seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "S008 A001 A002" para alt{"A003" *"A004 A005A003"} "" para "A006  S009 S010 S011" ])",
         paste_two_lines_before("S009", "A001 A002", "A003 ")},
        // The fork across took, of its last paragraph, a word of the paste writer's own and
        // the word after it, all of which the paste cut off too: the paste's copies stay, so
        // its second line still stands before that word.
        {"two lines pasted before a word of the writer's own at the start of a paragraph, while the other writer forks across from the paragraph before to the word after it",
         paste_two_lines_before("A001", "A007 A008", "A009 "),
         fork_across("S006", "S008"),
         R"(seq[ "S001 S002 S003 S004" para "S005 " alt{*seq[ "S006 S007" para "A007 A008" ] seq[ "S006 S007" para "" ]} "" para "A009 A001 S008 S009 S010 S011" ])",
         type_before_word("S008", "A001 ")},
        // The other writer's paste carried the first writer's pasted line into its own second
        // line, whose head its fork across then took; the first writer's Enter in that line,
        // unaware of both, goes with the line's first word into the take.
        {"two lines pasted before the second paragraph's second word and an Enter in the first of them, while the other writer pastes two lines after the paragraph's first word and forks across from the first paragraph into the second line",
         both(paste_two_lines_before("S006", "A001 A002", "A003 "), break_before("A002")),
         both(both(type_before_word("S004", "B001 "), type_after("S005", " B002")),
              both(paste_two_lines_before("B002", "B003 B004", "B005 "), fork_across("B001", "S006"))),
         R"(seq[ "S001 S002 S003 " alt{*seq[ "B001 S004" para "S005 B003 B004" para "B005 B002 A001 " para "A002" ] seq[ "B001 S004" para "S005 B003 B004" para "B005 B002 " ]} "" para "A003 S006 S007" para "S008 S009 S010 S011" ])"},
        // Both cut before the same word; the fork's copies stay, and all the Enter's paragraph
        // keeps is the word its writer typed after the forked ones: it goes on after the fork's
        // text, and only the Enter's break stands before the choice point.
        {"an Enter before a word after typing at the paragraph's end, while the other writer forks that word",
         both(type_after("S004", " A002"), break_before("S003")),
         fork_word("S003"),
         R"(seq[ "S001 S002 " para alt{"S003" *"S003"} " A001 S004" " A002" para "S005 S006 S007" para "S008 S009 S010 S011" ])",
         type_before_word("S004", "A001 ")},
        // The block move put the first paragraph between the two the fork across cut: it goes
        // into the take between them, and the fork of its first word, cut off its head, before it.
        {"a paragraph's first word forked and a fork across from the second paragraph into the last, while the other writer moves the first paragraph below the second",
         both(fork_word("S001"), fork_across("S006", "S008")),
         move_the_first_paragraph_below_the_second,
         R"(seq[ "S005 " alt{*seq[ "S006 S007" para alt{"S001" *"S001"} " S002 S003 S004" para "S008" ] seq[ "S006 S007" para "S008" ]} " S009 S010 S011" ])"},
        // The other writer moved the second paragraph past the last and joined the last to the
        // first: the last goes into the take right after the first's tail, ahead of the break
        // and of the second paragraph's head, in one paragraph with the first as that writer
        // sees it.
        {"a fork across from the first paragraph's last word into the second, while the other writer moves the second last and joins the last to the first",
         fork_across("S004", "S006"),
         move_the_second_paragraph_last_and_join_the_first_to_the_next,
         R"(seq[ "S001 S002 S003 " alt{*seq[ "S004" "S008 S009 S010 S011" para "S005 S006" ] seq[ "S004" para "S005 S006" ]} " S007" ])"},
        // The fork across took the second paragraph whole; the first, which the other writer
        // joined to it, goes into the take right before it, the two one paragraph still.
        {"a fork across from the second paragraph into the last, while the other writer joins the second to the first and moves it last",
         fork_across("S005", "S008"),
         join_the_second_paragraph_to_the_first_and_move_it_last,
         R"(seq[ " S009 S010 S011" alt{*seq[ "S001 S002 S003 S004" "S005 S006 S007" para "S008" ] seq[ "S005 S006 S007" para "S008" ]} ])"},
        // The fork across ends at the end of the word the other writer forked unaware: the word
        // fork keeps its copies, and what its writer typed ahead of the word in its take stays
        // ahead of it.
        {"a fork across to the end of a word, while the other writer forks that word and types before it",
         fork_across("S003", "B001"),
         both(fork_word("B001"), type_before_word("B001", "B003 ")),
         R"(seq[ "S001 S002 " alt{*seq[ "S003 S004" para "S005 S006 S007" para "S008 " ] seq[ "S003 S004" para "S005 S006 S007" para "S008 " ]} "" alt{"B001" *"B003 B001"} " S009 S010 S011" ])",
         type_before_word("S009", "B001 ")},
        // The moves left the fork across's choice point, which follows its first text, between
        // the first paragraph's forked first word and the rest: the choice point of that word
        // goes back before the rest all the same.
        {"a fork across from the second paragraph into the last and a fork of the first word, while the other writer forks the last paragraph's first word and moves the last paragraph to the top and the second after it",
         both(fork_across("S007", "S010"), fork_word("S001")),
         both(fork_word("S008"), move_the_last_paragraph_first_and_the_second_after_it),
         R"(seq[ alt{"S008" *"S008"} " S011" para "S005 S006 " alt{*seq[ "S007" para " S009 S010" ] seq[ "S007" para " S009 S010" ]} alt{"S001" *"S001"} " S002 S003 S004" ])"},
        // Under the new keys of the moves the paragraphs came between the first paragraph's text
        // and its fork, as though the other writer had carried the last paragraph past the fork:
        // it stays after the paragraph's head, out of the fork across's take.
        {"words forked in the first paragraph and a fork across from a word typed in the second into the last, while the other writer moves the last paragraph above the second and back",
         both(both(fork_words("S002", "S003"), type_after("S006", " A002")), fork_across("A002", "S009")),
         move_the_last_paragraph_above_the_second_and_back,
         R"(seq[ "S001 " alt{"S002 S003" *"S002 S003"} " S004" para "S005 S006 " alt{*seq[ "A002 S007" para "S008 S009" ] seq[ "A002 S007" para "S008 S009" ]} " S010 S011" ])"},
        // The moved line went in right after the first paragraph's text as its mover saw it,
        // whose last line the fork across took whole: it goes into the take after that line,
        // though the paste's note lies in a text the fork took too.
        {"two lines pasted before the second paragraph's first word and the second line moved above the first, while the other writer presses Enter before the second word and forks across from it into the last paragraph",
         both(paste_two_lines_before("S005", "C001 C002", "C003 "), move_the_pasted_second_line_above_the_first),
         both(break_before("S002"), fork_across("S002", "S008")),
         R"(seq[ "S001 " para alt{*seq[ "S002 S003 S004" para "C003 S005 S006 S007" para "C001 C002" para "S008" ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008" ]} " S009 S010 S011" ])"},
        // The first paragraph, moved below the second, lost its head to the other fork across
        // and the rest went into this fork's take: it goes on right after the other fork's choice
        // point there, ahead of the break and the paragraph after it.
        {"words forked in the last paragraph and a fork across from the second into the last, while the other writer moves the first paragraph below the second and forks across from the second into it",
         both(fork_words("S008", "S009"), fork_across("S005", "B001")),
         both(move_the_first_paragraph_below_the_second, fork_across("S007", "S003")),
         R"(seq[ alt{*seq[ "S005 S006 " alt{*seq[ "S007" para "S001 S002 S003" ] seq[ "S007" para "S001 S002 S003" ]} " S004" para alt{"S008 S009" *"S008 S009"} " B001" ] seq[ "S005 S006 S007" para alt{"S008 S009" *"S008 S009"} " B001" ]} " S010 S011" ])",
         type_after("S009", " B001")},
        // The moved line ends in the choice point of a fork of its last words, and goes into the
        // take after the tail's copy of the first paragraph, which it was put after.
        {"two lines pasted before the second paragraph's first word, words of the second line forked and that line moved above the first, while the other writer forks across from the first paragraph's second word into the last",
         both(both(paste_two_lines_before("S005", "C001 C002", "C003 "), fork_words("S006", "S007")),
              move_the_pasted_second_line_above_the_first),
         fork_across("S002", "S008"),
         R"(seq[ "S001 " alt{*seq[ "S002 S003 S004" para "C003 S005 " alt{"S006 S007" *"S006 S007"} para "C001 C002" para "S008" ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008" ]} " S009 S010 S011" ])"},
        {"two lines pasted before the second paragraph's first word, words of the second line forked and that line moved above the first, while the other writer presses Enter before the second word and forks across from it into the last paragraph",
         both(both(paste_two_lines_before("S005", "C001 C002", "C003 "), fork_words("S006", "S007")),
              move_the_pasted_second_line_above_the_first),
         both(break_before("S002"), fork_across("S002", "S008")),
         R"(seq[ "S001 " para alt{*seq[ "S002 S003 S004" para "C003 S005 " alt{"S006 S007" *"S006 S007"} para "C001 C002" para "S008" ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008" ]} " S009 S010 S011" ])"},
        // The other writer's word, typed into the moved line, keeps its fork's choice point and
        // the line's last word before the choice point of the fork across, which follows the
        // line only since the join.
        {"an Enter before the last paragraph's second word, that line moved above the second paragraph, the second paragraph joined to it and forked across into the last, while the other writer types a word into the line and forks it",
         both(both(break_before("S009"), move_the_last_line_above_the_second_paragraph_and_join_it),
              fork_across("S005", "S008")),
         both(type_after("S010", " A002"), fork_words("A002", "A002")),
         R"(seq[ "S001 S002 S003 S004" para "S009 S010 " alt{"A002" *"A002"} " S011" alt{*seq[ "S005 S006 S007" para "S008" ] seq[ "S005 S006 S007" para "S008" ]} " " ])"},
        // The other writer's fork across took whole the line its Enter cut, which holds the
        // words before the first fork's cut: that fork's choice point goes into the other take
        // after those words, as with no Enter, not the other's into this take before them.
        {"a fork across from the first paragraph's third word to the end, while the other writer presses Enter before the second word and forks across from it into the last paragraph",
         fork_across("S003", "S011"),
         both(break_before("S002"), fork_across("S002", "S009")),
         R"(seq[ "S001 " para alt{*seq[ "S002 " alt{*seq[ "S003 S004" para "S005 S006 S007" para "S008 S009" " S010 S011" ] seq[ "S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ]} ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008 S009" ]} ])"},
        // The fork's choice point follows the copy of the words before its cut, which the paste
        // carried up above the text the fork was cut from.
        {"two lines pasted before the first paragraph's second word and the second line moved above the first, while the other writer forks across from the third word into the last paragraph",
         both(paste_two_lines_before("S002", "A001 A002", "A003 "), move_the_second_line_above_the_first),
         fork_across("S003", "S010"),
         R"(seq[ "A003 S002 " alt{*seq[ "S003 S004" para "S005 S006 S007" para "S008 S009 S010" ] seq[ "S003 S004" para "S005 S006 S007" para "S008 S009 S010" ]} para "S001 A001 A002" " S011" ])"},
    };
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{728, 102}, {102, 728}};
    for (const Case& c : cases) {
        for (const auto& [first_id, second_id] : peer_ids) {
            for (const bool first_delivers_first : {true, false}) {
                SCOPED_TRACE(c.name + ", peers " + std::to_string(first_id) + " and " + std::to_string(second_id) +
                             (first_delivers_first ? ", the first writer's edits first" : ", the second writer's edits first"));
                auto first = Peer::open(*base, first_id);
                auto second = Peer::open(*base, second_id);
                ASSERT_TRUE(first && second);
                if (c.shared) {
                    const auto made_shared = c.shared(*first);
                    ASSERT_TRUE(made_shared) << made_shared.error().message();
                    settle(*first, *second);
                }
                const auto made_first = c.first(*first);
                ASSERT_TRUE(made_first) << made_first.error().message();
                const auto made_second = c.second(*second);
                ASSERT_TRUE(made_second) << made_second.error().message();
                expect_both_settle_on(*first, *second, first_delivers_first, c.after);
            }
        }
    }
}

// The first forker forked across from over to the end, and the second, unaware, from jumps to
// lazy, so that the first's take holds the copy of "the lazy" that the second's fork made. Once
// both had both, the first forked lazy to old there, while the second, unaware, undid its fork.
// What the undo gives back stays where the first forker saw it: the before the new choice point,
// lazy in both its takes. Disabled until that holds: the undo gives "the lazy" back into the
// source text, which the new fork carried into its take after its own copy of lazy; that copy
// wins lazy, so the take reads "lazy the old" and the other take shows no lazy.
TEST(MovedText, DISABLED_WordsAnUndoneForkAcrossGivesBackStayBeforeAForkCutInItsTake) {
    in_every_order(
        "the first", "the second", [&](const bool first_above, const bool first_delivers_first) {
            auto [first, second] = writers_on(fox_jumps_the_lazy_old_dog(), first_above);
            UndoSetup second_undo = undo_setup(second.doc());
            ASSERT_TRUE(fork_across("over", "dog")(first));
            ASSERT_TRUE(fork_across("jumps", "lazy")(second));
            settle(first, second);
            ASSERT_TRUE(fork_across("lazy", "old")(first));
            ASSERT_TRUE(revert(false)(second, second_undo));
            expect_both_settle_on(
                first, second, first_delivers_first,
                R"(seq[ "The quick brown fox" para "jumps " alt{*seq[ "over" para "the " alt{*seq[ "lazy" " old" ] seq[ "lazy" " old" ]} " dog" ] seq[ "over" para "the lazy old dog" ]} ])");
        });
}

// One writer pressed Enter before the second word and forked across from the first word into
// the last paragraph; the other, unaware, forked across the whole document, undid that and redid
// it. The redone fork takes the paragraphs again as the first fork across did: the other fork,
// whose stretch lies inside it, nests in its take with the Enter's line, as it would had there
// been no undo.
TEST(MovedText, ARedoneForkAcrossNestsACrossingForkAcrossWithTheLineOfAnEnterItNeverSaw) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    const Edit break_before_the_second_word = [](Peer& p) -> Result<void> {
        const auto at = shown_word(p, "S002", 0);
        if (!at) return std::unexpected(Error::Malformed{"no S002"});
        return drop_value(p.break_text(at->node, at->offset, MarkerKind::para()));
    };
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{817, 330}, {330, 817}};
    for (const auto& [breaker_id, redoer_id] : peer_ids) {
        for (const bool breaker_delivers_first : {true, false}) {
            SCOPED_TRACE(fmt::format("peers {} and {}, {} delivers first", breaker_id, redoer_id,
                                     breaker_delivers_first ? "the breaker" : "the redoer"));
            auto breaker = Peer::open(*base, breaker_id);
            auto redoer = Peer::open(*base, redoer_id);
            ASSERT_TRUE(breaker && redoer);
            UndoSetup undo = undo_setup(redoer->doc());
            ASSERT_TRUE(break_before_the_second_word(*breaker));
            ASSERT_TRUE(fork_across("S001", "S008")(*breaker));
            ASSERT_TRUE(fork_across("S001", "S011")(*redoer));
            ASSERT_TRUE(revert(false)(*redoer, undo));
            ASSERT_TRUE(revert(true)(*redoer, undo));
            expect_both_settle_on(
                *breaker, *redoer, breaker_delivers_first,
                R"(seq[ alt{*seq[ alt{*seq[ "S001 " para "S002 S003 S004" para "S005 S006 S007" para "S008" ] seq[ "S001 " para "S002 S003 S004" para "S005 S006 S007" para "S008" ]} " S009 S010 S011" ] seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "S008 S009 S010 S011" ]} ])");
        }
    }
}

// A writer forked across from the first word to the last paragraph's second; the other, who saw
// it, typed after that word in the take and then, unaware that the first writer undid the fork,
// forked the word: its tail went into a node of the take the undo dropped. The typing comes back
// with the text the undo gives back, whichever writer's changes arrive first.
TEST(MovedText, TypingCutOffInATakeAnUndoDroppedComesBackWithTheGivenBackText) {
    const clock::SeededIds ids(1);
    const auto base = pasted_mix_start();
    ASSERT_TRUE(base);
    const std::pair<vorn::PeerID, vorn::PeerID> peer_ids[] = {{459, 230}, {230, 459}};
    for (const auto& [typist_id, undoer_id] : peer_ids) {
        for (const bool typist_delivers_first : {true, false}) {
            SCOPED_TRACE(fmt::format("peers {} and {}, {} delivers first", typist_id, undoer_id,
                                     typist_delivers_first ? "the typist" : "the undoer"));
            auto typist = Peer::open(*base, typist_id);
            auto undoer = Peer::open(*base, undoer_id);
            ASSERT_TRUE(typist && undoer);
            UndoSetup undo = undo_setup(undoer->doc());
            ASSERT_TRUE(fork_across("S001", "S009")(*undoer));
            settle(*undoer, *typist);
            ASSERT_TRUE(type_after("S009", " A001")(*typist));
            ASSERT_TRUE(revert(false)(*undoer, undo));
            ASSERT_TRUE(fork_word("S009")(*typist));
            expect_both_settle_on(
                *typist, *undoer, typist_delivers_first,
                R"(seq[ "S001 S002 S003 S004" para "S005 S006 S007" para "S008 S009 A001 S010 S011" ])");
        }
    }
}

}  // namespace
}  // namespace penloft::core
