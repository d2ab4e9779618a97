// What each writer of a shared document may expect of it, learned only from the writer's own
// actions as it saw them: the words it typed (each a unique token such as "A017"), the order it
// typed them in, the marks of its own kind and the comments it put on words. After every sync a
// converged document is checked against all of it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/marks.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/session/projected_text.h"

namespace penloft::core::test {

// A writer's letter and a number of three digits.
inline constexpr size_t token_length = 4;

inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
inline char32_t code(char c) { return static_cast<unsigned char>(c); }
inline char32_t code(char32_t c) { return c; }

// Where tokens start in `chars`.
template <class Chars>
std::vector<size_t> token_starts(const Chars& chars) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + token_length <= chars.size(); ++i) {
        if (code(chars[i]) < U'A' || code(chars[i]) > U'Z') continue;
        if (!is_digit(code(chars[i + 1])) || !is_digit(code(chars[i + 2])) || !is_digit(code(chars[i + 3])))
            continue;
        if (i + token_length < chars.size() && is_digit(code(chars[i + token_length]))) continue;
        starts.push_back(i);
    }
    return starts;
}

template <class Chars>
std::string token_at(const Chars& chars, size_t start) {
    std::string token;
    for (size_t i = start; i < start + token_length; ++i)
        token += static_cast<char>(chars[i]);
    return token;
}

// The document as one writer sees it: one char per projected position, with the marks and
// comments over each, and where each token shows.
struct WritersView {
    std::u32string chars;
    std::vector<uint8_t> marks;
    std::vector<std::vector<Ulid>> comments;
    std::map<std::string, std::vector<size_t>> shown;

    WritersView(const Document& doc, const Projection& projection)
        : chars(projected_chars(doc.root, projection, 0, projection.len)),
          marks(chars.size(), 0),
          comments(chars.size()) {
        for (const TextEntry& entry : projection.texts) {
            const auto to_global = [&](uint64_t local, uint64_t& at) {
                if (local < entry.local.start || local >= entry.local.end) return false;
                at = entry.global.start + (local - entry.local.start);
                return at < chars.size();
            };
            for (const MarkRange& range : node_marks(doc.marks, entry.node)) {
                for (uint64_t local = range.start, at = 0; local < range.end; ++local) {
                    if (to_global(local, at)) marks[at] |= uint8_t(1u << static_cast<unsigned>(range.mark));
                }
            }
            if (const auto anchors = doc.anchors.find(entry.node); anchors != doc.anchors.end()) {
                for (const CommentAnchor& anchor : anchors->second) {
                    for (uint64_t local = anchor.start, at = 0; local < anchor.end; ++local) {
                        if (to_global(local, at)) comments[at].push_back(anchor.comment);
                    }
                }
            }
        }
        for (const size_t start : token_starts(chars))
            shown[token_at(chars, start)].push_back(start);
    }

    size_t count(const std::string& token) const {
        const auto it = shown.find(token);
        return it == shown.end() ? 0 : it->second.size();
    }
    // Where the token shows when it shows exactly once.
    std::optional<size_t> only_place(const std::string& token) const {
        const auto it = shown.find(token);
        if (it == shown.end() || it->second.size() != 1) return std::nullopt;
        return it->second.front();
    }
    bool marked(size_t start, Mark mark) const {
        for (size_t i = start; i < start + token_length; ++i) {
            if (!(marks[i] & (1u << static_cast<unsigned>(mark)))) return false;
        }
        return true;
    }
    bool commented(size_t start, const Ulid& comment) const {
        for (size_t i = start; i < start + token_length; ++i) {
            if (std::ranges::find(comments[i], comment) == comments[i].end()) return false;
        }
        return true;
    }
    // Whether a marker lies between the two places.
    bool same_block(size_t a, size_t b) const {
        const auto [lo, hi] = std::minmax(a, b);
        return std::find(chars.begin() + lo, chars.begin() + hi, U'\n') == chars.begin() + hi;
    }
};

// Every token and comment the document holds, shown or in a take not in use; a fork copies the
// words it forks, so a token may be held more than once.
struct HeldContent {
    std::map<std::string, size_t> tokens;
    std::set<Ulid> comments;
    // Each token with a mark that one of its copies carries whole.
    std::set<std::pair<std::string, Mark>> marked;

    explicit HeldContent(const Document& doc) {
        collect(doc, doc.root);
        for (const auto& [node, anchors] : doc.anchors) {
            for (const CommentAnchor& anchor : anchors)
                comments.insert(anchor.comment);
        }
    }

private:
    void collect(const Document& doc, const DocNode& node) {
        if (const auto* text = node.get<TextNode>()) {
            const std::string chars(text->text.str());
            std::vector<uint8_t> marks(chars.size(), 0);
            for (const MarkRange& range : node_marks(doc.marks, text->id)) {
                for (uint64_t at = range.start; at < range.end && at < marks.size(); ++at)
                    marks[at] |= uint8_t(1u << static_cast<unsigned>(range.mark));
            }
            for (const size_t start : token_starts(chars)) {
                const std::string token = token_at(chars, start);
                ++tokens[token];
                uint8_t whole = 0xff;
                for (size_t i = start; i < start + token_length; ++i) whole &= marks[i];
                for (const Mark mark : all_marks) {
                    if (whole & (1u << static_cast<unsigned>(mark))) marked.emplace(token, mark);
                }
            }
        } else if (const auto* seq = node.get<SeqNode>()) {
            for (const DocNode& child : seq->children)
                collect(doc, child);
        } else if (const auto* alt = node.get<AltNode>()) {
            for (const DocNode& child : alt->children)
                collect(doc, child);
        }
    }
};

// The kinds of fault the checks tell apart, for counting.
enum class WritersFault : uint8_t {
    Diverged,
    Refused,
    Scrambled,
    Doubled,
    LostWord,
    LostComment,
    LostMark,
    UndoTookOthers,
    UndoneWordBack,
};

inline const char* fault_name(WritersFault kind) {
    switch (kind) {
        case WritersFault::Diverged: return "diverged";
        case WritersFault::Refused: return "refused";
        case WritersFault::Scrambled: return "scrambled";
        case WritersFault::Doubled: return "doubled";
        case WritersFault::LostWord: return "lost word";
        case WritersFault::LostComment: return "lost comment";
        case WritersFault::LostMark: return "lost mark";
        case WritersFault::UndoTookOthers: return "undo took another's";
        case WritersFault::UndoneWordBack: return "undone word back";
    }
    return "?";
}

struct FoundFault {
    WritersFault kind;
    std::string what;
};

// Writers are numbered; a token's letter names its writer.
class WritersLedger {
public:
    // `mark_of[w]` is the one mark writer w puts on words.
    explicit WritersLedger(std::vector<Mark> mark_of) : mark_of_(std::move(mark_of)) {}

    // Words the document starts with, in order, belonging to nobody who can undo them.
    void start_with(const WritersView& view) {
        const std::vector<size_t> starts = token_starts(view.chars);
        for (size_t i = 0; i < starts.size(); ++i) {
            const std::string first = token_at(view.chars, starts[i]);
            alive_[first] = true;
            for (size_t j = i + 1; j < starts.size(); ++j)
                want(first, token_at(view.chars, starts[j]), view.same_block(starts[i], starts[j]));
        }
    }

    // A comment the writer put on the token.
    void commented(const Ulid& comment, size_t writer, const std::string& token) {
        comments_[comment] = {writer, token, true};
    }

    // What one action of `writer` changed, seen in its own document before and after. Undoing
    // and redoing may take back the writer's own words and comments; no action takes another's.
    std::vector<FoundFault> acted(size_t writer, char letter, bool undoing, const Document& before_doc,
                                  const WritersView& before, const Document& after_doc,
                                  const WritersView& after) {
        note_joins_seen(writer, before);
        std::vector<FoundFault> faults;
        const HeldContent held_before(before_doc);
        const HeldContent held_after(after_doc);
        for (const auto& held : held_after.tokens) {
            const std::string& token = held.first;
            if (token[0] != letter || held_before.tokens.contains(token)) continue;
            if (!alive_.contains(token)) learn_order(letter, token, after);
            alive_[token] = true;
        }
        for (const auto& held : held_before.tokens) {
            const std::string& token = held.first;
            if (held_after.tokens.contains(token)) continue;
            if (undoing && token[0] == letter) {
                alive_[token] = false;
                undone_.insert(token);
            } else if (alive_.contains(token)) {
                faults.push_back({WritersFault::UndoTookOthers, "took the word " + token});
            }
        }
        for (auto& [id, comment] : comments_) {
            const bool was = held_before.comments.contains(id);
            const bool is = held_after.comments.contains(id);
            if (was == is) continue;
            if (comment.writer == writer && undoing) {
                comment.alive = is;
            } else if (was && !held_after.tokens.contains(comment.token)) {
                // Its words went with the undo of their writer.
                comment.alive = false;
            } else if (was) {
                faults.push_back({WritersFault::UndoTookOthers,
                                  "took the comment on " + comment.token});
            }
        }
        for (size_t owner = 0; owner < mark_of_.size(); ++owner) {
            const Mark mark = mark_of_[owner];
            for (const auto& [token, places] : after.shown) {
                const auto was_at = before.only_place(token);
                if (!was_at || places.size() != 1) continue;
                const bool was = before.marked(*was_at, mark);
                const bool is = after.marked(places.front(), mark);
                if (was == is) continue;
                // The writer's own mark is what it sees, even on a word a take not in use holds
                // again; another's is judged only on a word held once.
                if (owner == writer) {
                    marked_[{owner, token}] = is;
                } else if (was && undoing && held_before.tokens.at(token) == 1 &&
                           held_after.tokens.at(token) == 1) {
                    faults.push_back({WritersFault::UndoTookOthers,
                                      std::string("took the ") + std::string(style_key(mark)) +
                                          " of " + token});
                }
            }
            // An undo or redo of the writer's mark alone may take it off, or put it back on, every
            // copy of a word, those of a take not in use too: they stay as many as they were.
            if (owner != writer || !undoing) continue;
            for (auto& [key, is] : marked_) {
                const auto& [marker, token] = key;
                const auto copies_before = held_before.tokens.find(token);
                const auto copies_after = held_after.tokens.find(token);
                if (marker != owner || copies_before == held_before.tokens.end() ||
                    copies_after == held_after.tokens.end() ||
                    copies_before->second != copies_after->second)
                    continue;
                const bool was = held_before.marked.contains({token, mark});
                const bool now = held_after.marked.contains({token, mark});
                if (was != now) is = now;
            }
        }
        return faults;
    }

    // The order of the tokens the writer saw before and after, where both show once, is now
    // what it wants, where the action changed it: a pair the writer already saw the other way
    // round, not having seen another's move yet, says nothing of what the writer wants.
    // Nor, once in one block, does a pair another writer's join brought into one block in the
    // other order and the mover saw apart, unaware of it: as for a join unaware of a move, no
    // document can tell which of the two came later. Nor does a pair the action parted from one
    // block into two the other way round: a move of whole blocks, or its undo or redo, does that
    // only across another writer's edit of the blocks' structure, such as a fork across from one
    // block into the next, and that writer's undo of it, unaware of the action, gives the two
    // back to one block in the order both saw.
    void reordered(const WritersView& before, const WritersView& after) {
        std::vector<std::pair<std::string, std::string>> unordered_now;
        const auto ordered = take_new_order(
            before, after, [&](const auto& pair, size_t was_a, size_t was_b, size_t a, size_t b) {
                if (was_b < was_a || !(b < a)) return false;
                const bool crossed_a_join =
                    ordered_by_join_.contains(pair) && !before.same_block(was_a, was_b);
                const bool parted = before.same_block(was_a, was_b) && !after.same_block(a, b);
                if (crossed_a_join || parted)
                    unordered_now.push_back(unordered(pair.first, pair.second));
                return true;
            });
        ordered_by_move_.insert(ordered.begin(), ordered.end());
        joined_unaware_.insert(unordered_now.begin(), unordered_now.end());
    }

    // A join brings two blocks into one in the order the writer sees them: of the words it
    // saw in the two blocks, that order is now what it wants, whatever moves made it.
    // Of words it did not see, it asks for nothing: a pair learned in two blocks may now share
    // one either way round. Nor of a pair it sees the other way round from the order a move
    // asked for last: the move may not have reached it, and no document can tell which of two
    // crossing edits came later, so either order may stand. So too for a pair another writer's
    // join brought into one block the other way round: the writer, who sees the two apart, has
    // not seen that join, and both joins may delete one break. That holds too when that join
    // ordered nothing, itself crossing a move: it still ran the two together its way round.
    void joined(size_t writer, const WritersView& before, const WritersView& after) {
        note_joins_seen(writer, before);
        // Whether another writer's earlier join, which this one never saw, showed the two the
        // other way round from `shown`.
        const auto joined_the_other_way = [&](const std::pair<std::string, std::string>& shown) {
            const std::pair reversed(shown.second, shown.first);
            return std::ranges::any_of(joins_, [&](const Join& join) {
                return join.writer != writer && !join.seen_by.contains(writer) &&
                       std::ranges::find(join.pairs, reversed) != join.pairs.end();
            });
        };
        const auto brought_together = [&](const auto& pair, size_t was_a, size_t was_b, size_t a,
                                          size_t b) {
            if (before.same_block(was_a, was_b) || !after.same_block(a, b)) return false;
            const auto shown = was_a < was_b ? pair : std::pair(pair.second, pair.first);
            const bool ordered_the_other_way =
                was_b < was_a && (ordered_by_move_.contains(pair) || ordered_by_join_.contains(pair));
            if (ordered_the_other_way || joined_the_other_way(shown)) {
                joined_unaware_.insert(unordered(pair.first, pair.second));
                return false;
            }
            return true;
        };
        const auto ordered = take_new_order(before, after, brought_together);
        ordered_by_join_.insert(ordered.begin(), ordered.end());
        std::vector<std::pair<std::string, std::string>> joined_pairs;
        for (const auto& [first, second] : before_) {
            const auto a = after.only_place(first);
            const auto b = after.only_place(second);
            const auto was_a = before.only_place(first);
            const auto was_b = before.only_place(second);
            if (a && b && was_a && was_b && !before.same_block(*was_a, *was_b) && after.same_block(*a, *b))
                joined_pairs.push_back(*a < *b ? std::pair(first, second)
                                               : std::pair(second, first));
        }
        if (!joined_pairs.empty()) joins_.push_back({writer, std::move(joined_pairs), {}});
        const auto seen = [&](const std::string& token) {
            return before.only_place(token) && after.only_place(token);
        };
        for (const auto& pair : apart_) {
            if (!seen(pair.first) || !seen(pair.second)) joined_unaware_.insert(pair);
        }
    }

    // The writer put its mark on the token.
    void marked(size_t writer, const std::string& token) { marked_[{writer, token}] = true; }

    // Checks a document every writer converged on; `moved` when blocks were moved while
    // others wrote, so that order is only kept inside a block, and not of words learned in
    // two blocks that a writer unaware of them joined.
    std::vector<FoundFault> check(const Document& doc, const WritersView& view, bool moved) const {
        std::vector<FoundFault> faults;
        const HeldContent held(doc);
        for (const auto& [token, alive] : alive_) {
            const size_t count = view.count(token);
            if (alive && count > 1) {
                faults.push_back({WritersFault::Doubled, token + " shows " + std::to_string(count) + " times"});
            } else if (alive && count == 0 && !held.tokens.contains(token)) {
                faults.push_back({WritersFault::LostWord, token + " is gone"});
            } else if (!alive && count > 0) {
                faults.push_back({WritersFault::UndoneWordBack, token + " shows after its writer undid it"});
            }
        }
        for (const auto& [first, second] : before_) {
            const auto a = view.only_place(first);
            const auto b = view.only_place(second);
            if (!a || !b || *a < *b || !alive_.at(first) || !alive_.at(second)) continue;
            if (moved && (!view.same_block(*a, *b) || joined_unaware_.contains(unordered(first, second))))
                continue;
            faults.push_back({WritersFault::Scrambled, second + " came before " + first});
        }
        // The words of a take not in use may carry other marks and comments: only a word held
        // once is judged. A word its writer undid and redid is typed anew: what others put on
        // it meanwhile may stay with the words undone.
        const auto judged = [&](const std::string& token) -> std::optional<size_t> {
            const auto copies = held.tokens.find(token);
            if (undone_.contains(token) || copies == held.tokens.end() || copies->second != 1) return std::nullopt;
            return view.only_place(token);
        };
        for (const auto& [id, comment] : comments_) {
            const auto at = judged(comment.token);
            if (!comment.alive || !at || view.commented(*at, id)) continue;
            faults.push_back({WritersFault::LostComment, "the comment on " + comment.token + " is gone"});
        }
        for (const auto& [key, is] : marked_) {
            const auto at = judged(key.second);
            if (!is || !at || view.marked(*at, mark_of_[key.first])) continue;
            faults.push_back({WritersFault::LostMark, std::string("the ") +
                                                          std::string(style_key(mark_of_[key.first])) +
                                                          " of " + key.second + " is gone"});
        }
        return faults;
    }

private:
    // Of each wanted pair that shows once before and after, the order the writer sees now is
    // what it wants where `changed(pair, was_a, was_b, a, b)` says the writer's action asks for
    // that. Returns the pairs so ordered, each first token first.
    template <class Changed>
    std::vector<std::pair<std::string, std::string>> take_new_order(const WritersView& before,
                                                                    const WritersView& after,
                                                                    Changed changed) {
        std::vector<std::pair<std::string, std::string>> ordered;
        for (const auto& pair : std::set(before_)) {
            const auto& [first, second] = pair;
            const auto a = after.only_place(first);
            const auto b = after.only_place(second);
            const auto was_a = before.only_place(first);
            const auto was_b = before.only_place(second);
            if (!a || !b || !was_a || !was_b || !changed(pair, *was_a, *was_b, *a, *b)) continue;
            if (*a < *b) {
                want(first, second, after.same_block(*a, *b));
                ordered.push_back({first, second});
            } else {
                want(second, first, after.same_block(*a, *b));
                ordered.push_back({second, first});
            }
        }
        return ordered;
    }

    void note_joins_seen(size_t writer, const WritersView& view) {
        for (Join& join : joins_) {
            const bool together = std::ranges::any_of(join.pairs, [&](const auto& pair) {
                const auto a = view.only_place(pair.first);
                const auto b = view.only_place(pair.second);
                return a && b && view.same_block(*a, *b);
            });
            if (join.writer != writer && together) join.seen_by.insert(writer);
        }
    }

    static std::pair<std::string, std::string> unordered(const std::string& a, const std::string& b) {
        return a < b ? std::pair(a, b) : std::pair(b, a);
    }

    // `first` before `second` is what is wanted now, learned with the two in one block or not.
    void want(const std::string& first, const std::string& second, bool one_block) {
        before_.erase({second, first});
        before_.insert({first, second});
        ordered_by_move_.erase({first, second});
        ordered_by_move_.erase({second, first});
        ordered_by_join_.erase({first, second});
        ordered_by_join_.erase({second, first});
        const auto key = unordered(first, second);
        joined_unaware_.erase(key);
        if (one_block) {
            apart_.erase(key);
        } else {
            apart_.insert(key);
        }
    }

    struct Comment {
        size_t writer;
        std::string token;
        bool alive;
    };

    // A new token keeps its place among the writer's other tokens as the writer saw it. Of one
    // it sees in another block, while a join it has not seen stands, it asks for nothing once
    // the two share a block: as for a join unaware of the words, that join may have run the two
    // blocks together, and no document can tell which of the two edits came later.
    void learn_order(char letter, const std::string& token, const WritersView& view) {
        const auto at = view.only_place(token);
        if (!at) return;
        const bool join_unseen = std::ranges::any_of(joins_, [&](const Join& join) {
            return std::ranges::any_of(join.pairs, [&](const auto& pair) {
                const auto a = view.only_place(pair.first);
                const auto b = view.only_place(pair.second);
                return a && b && !view.same_block(*a, *b);
            });
        });
        for (const auto& [other, places] : view.shown) {
            if (other[0] != letter || other == token || places.size() != 1) continue;
            const bool one_block = view.same_block(places.front(), *at);
            if (places.front() < *at) {
                want(other, token, one_block);
            } else {
                want(token, other, one_block);
            }
            if (!one_block && join_unseen) joined_unaware_.insert(unordered(token, other));
        }
    }

    std::vector<Mark> mark_of_;
    std::map<std::string, bool> alive_;
    std::set<std::string> undone_;
    std::set<std::pair<std::string, std::string>> before_;
    // The pairs of before_ whose order was learned with the two in different blocks, each
    // smaller token first; and of those, the ones a writer who did not see both joined blocks
    // after, whose order then says nothing once blocks moved. A pair a writer joined seeing it
    // the other way round from a move's order is one of the latter too, and so is a pair a move
    // unaware of such a join put the other way round, or parted out of one block the other way.
    std::set<std::pair<std::string, std::string>> apart_;
    std::set<std::pair<std::string, std::string>> joined_unaware_;
    // Per join, its writer and the pairs of before_ it brought into one block, each in the
    // order it showed them: another writer who sees one of them apart has not seen that join.
    struct Join {
        size_t writer;
        std::vector<std::pair<std::string, std::string>> pairs;
        // The other writers whose view showed a pair of it in one block: they saw the join,
        // though an undo of theirs may have parted the two again since.
        std::set<size_t> seen_by;
    };
    std::vector<Join> joins_;
    // The pairs of before_ whose order a move, undo or redo asked for last.
    std::set<std::pair<std::string, std::string>> ordered_by_move_;
    // The pairs of before_ that a join brought into one block, in the order it asked for.
    std::set<std::pair<std::string, std::string>> ordered_by_join_;
    std::map<Ulid, Comment> comments_;
    std::map<std::pair<size_t, std::string>, bool> marked_;
};

}  // namespace penloft::core::test
