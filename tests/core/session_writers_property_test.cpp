// Two or three writers on one document, each typing words that name it ("A017"), pressing
// Enter, joining, forking a word or a range, switching takes, pasting paragraphs, marking,
// commenting, moving blocks, undoing and redoing, while their updates arrive late, out of order
// and twice. After every sync all converge, and each word a writer typed and did not undo shows
// exactly once, in the order it was typed in, with its marks and comments (writers_ledger.h).
// A failing seed prints the actions that led to it.
// PENLOFT_WRITERS_SEEDS="first count" runs other seeds; PENLOFT_WRITERS_TALLY="first count"
// runs the whole mix and counts the seeds failing by kind.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "seed_runs.h"
#include "vorn/doc/export.h"
#include "writers_ledger.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

const Author author{"Writer", AuthorKind::Person};
const char* const start_text = "S001 S002 S003 S004\n\nS005 S006 S007\n\nS008 S009 S010 S011";

enum class Kind { Type, Enter, Join, ForkWord, ForkRange, SwitchTake, Paste, Mark, Comment, Move, Undo, Redo };

// Drawn evenly, so that a kind listed twice comes twice as often.
const std::vector<Kind> every_kind = {Kind::Type,       Kind::Type,  Kind::Type,      Kind::Enter, Kind::Join,
                                      Kind::ForkWord,   Kind::ForkRange, Kind::SwitchTake, Kind::Paste, Kind::Mark,
                                      Kind::Comment,    Kind::Move,  Kind::Undo,      Kind::Undo,  Kind::Redo};

bool structure(Kind kind) {
    return kind != Kind::Type && kind != Kind::Mark && kind != Kind::Comment;
}

struct Mix {
    size_t writers = 2;
    std::vector<Kind> kinds = every_kind;
    // When false, every edit of structure (and every undo or redo, which may take one back) is
    // made in step with the others: all updates delivered before and after it.
    bool structure_crosses = true;
};

struct Writer {
    char letter;
    Session session;
    vorn::VersionVector exported;
    std::vector<vorn::Bytes> inbox;
    int typed = 0;
};

class WritersRun {
public:
    WritersRun(uint64_t seed, Mix mix) : mix_(mix), random_(seed) {
        std::vector<Mark> marks;
        for (size_t w = 0; w < mix.writers; ++w)
            marks.push_back(all_marks[w]);
        ledger_.emplace(std::move(marks));
    }

    std::optional<FoundFault> run() {
        if (auto fault = open()) return fault;
        const int steps = 4 + int(below(36));
        for (int step = 0; step < steps; ++step) {
            if (chance(6)) {
                if (auto fault = sync_and_check()) return fault;
                continue;
            }
            if (chance(4)) {
                send_or_deliver();
                if (fault_) return fault_;
                continue;
            }
            if (auto fault = act(below(mix_.writers))) return fault;
        }
        return sync_and_check();
    }

    std::string reproduction() const {
        std::string out;
        for (const std::string& line : log_)
            out += "\n    " + line;
        return out;
    }
    size_t actions() const { return acted_; }

    // Plays a reproduction's lines back, with the peer ids of its "has peer id" lines. A line
    // naming a word no longer shown is passed over, so that a shortened reproduction still runs.
    std::optional<FoundFault> replay(const std::vector<std::string>& lines) {
        std::vector<vorn::PeerID> ids;
        std::smatch m;
        for (const std::string& line : lines) {
            if (std::regex_match(line, m, std::regex(R"~(([A-Z]) has peer id (\d+))~"))) ids.push_back(std::stoull(m[2]));
        }
        if (auto fault = open(ids)) return fault;
        for (const std::string& line : lines) {
            if (auto fault = replay_line(line)) return fault;
            if (fault_) return fault_;
        }
        return sync_and_check();
    }

private:
    uint64_t below(uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<uint64_t>(0, n - 1)(random_); }
    bool chance(uint64_t n) { return below(n) == 0; }

    std::optional<FoundFault> open(std::vector<vorn::PeerID> ids = {}) {
        Session start = Session::new_document();
        if (!start.paste_text(start_text)) return FoundFault{WritersFault::Refused, "the start was refused"};
        const auto snapshot = vorn::export_(start.peer().doc(), vorn::ExportMode::snapshot());
        while (ids.size() < mix_.writers) {
            const vorn::PeerID id = 1 + below(1000);
            if (std::ranges::find(ids, id) == ids.end()) ids.push_back(id);
        }
        for (size_t w = 0; w < mix_.writers; ++w) {
            auto peer = Peer::open(*snapshot, ids[w]);
            if (!peer) return FoundFault{WritersFault::Refused, "a writer could not open"};
            auto document = peer->document();
            if (!document) return FoundFault{WritersFault::Refused, "a writer could not read"};
            writers_.push_back({char('A' + w), Session::from_peer(std::move(*peer), std::move(*document), 0, std::nullopt),
                                {}, {}, 0});
            writers_.back().exported = writers_.back().session.peer().version_vector();
            log_.push_back(fmt::format("{} has peer id {}", writers_.back().letter, ids[w]));
        }
        log_.push_back(fmt::format("all start from \"{}\"", start_text));
        ledger_->start_with(view_of(writers_.front()));
        return std::nullopt;
    }

    static WritersView view_of(const Writer& w) {
        return WritersView(w.session.document(), *w.session.projection());
    }

    // Hands what the writer has not sent yet to each other writer's inbox.
    void send(Writer& from) {
        auto bytes = vorn::export_(from.session.peer().doc(), vorn::ExportMode::updates(from.exported));
        if (!bytes) {
            fault_ = FoundFault{WritersFault::Refused, "could not export"};
            return;
        }
        if (from.session.peer().version_vector() == from.exported) return;
        from.exported = from.session.peer().version_vector();
        for (Writer& to : writers_) {
            if (&to != &from) to.inbox.push_back(*bytes);
        }
        if (!syncing_) log_.push_back(fmt::format("{} sends", from.letter));
    }

    // One batch of the inbox, not always the oldest, sometimes kept to arrive again.
    // A sync's choices are drawn like any other, but kept in its log line, so that a replay
    // can make them again.
    void deliver(Writer& to) {
        if (to.inbox.empty()) return;
        size_t at = 0;
        bool again = false;
        if (syncing_ && !replayed_choices_.empty()) {
            std::tie(at, again) = replayed_choices_.front();
            replayed_choices_.pop_front();
            at = std::min(at, to.inbox.size() - 1);
        } else {
            at = below(to.inbox.size());
            again = chance(4);
        }
        if (syncing_) sync_choices_ += fmt::format(" {}{}", at + 1, again ? "+" : "");
        deliver(to, at, again);
    }

    void deliver(Writer& to, size_t at, bool again) {
        const vorn::Bytes bytes = to.inbox[at];
        if (!again) to.inbox.erase(to.inbox.begin() + long(at));
        if (!syncing_) {
            log_.push_back(fmt::format("{} receives batch {} of {}{}", to.letter, at + 1,
                                       to.inbox.size() + (again ? 0 : 1), again ? " (it comes again later)" : ""));
        }
        if (auto applied = to.session.apply_remote(bytes, std::nullopt); !applied)
            fault_ = FoundFault{WritersFault::Refused, std::string(1, to.letter) + " refused: " + applied.error().message()};
    }

    void send_or_deliver() {
        Writer& w = writers_[below(writers_.size())];
        if (chance(2)) {
            send(w);
        } else {
            deliver(w);
        }
    }

    // Every writer sends and receives until all hold the same.
    std::optional<FoundFault> sync() {
        syncing_ = true;
        const auto done = [&] {
            syncing_ = false;
            return fault_;
        };
        for (int round = 0; round < 6; ++round) {
            for (Writer& w : writers_)
                send(w);
            for (Writer& w : writers_) {
                while (!w.inbox.empty()) {
                    deliver(w);
                    if (fault_) return done();
                }
            }
            const bool same = std::ranges::all_of(writers_, [&](const Writer& w) {
                return w.session.peer().version_vector() == writers_.front().session.peer().version_vector();
            });
            if (same) break;
        }
        return done();
    }

    std::optional<FoundFault> sync_and_check() {
        log_.push_back("all sync");
        const size_t line = log_.size() - 1;
        sync_choices_.clear();
        auto synced = sync();
        if (!sync_choices_.empty()) log_[line] += ", choosing" + sync_choices_;
        if (synced) return synced;
        const Document& first = writers_.front().session.document();
        for (const Writer& w : writers_) {
            if (!(w.session.document() == first)) return FoundFault{WritersFault::Diverged, fmt::format("A and {} differ", w.letter)};
        }
        const WritersView view = view_of(writers_.front());
        auto faults = ledger_->check(first, view, moved_ && mix_.structure_crosses);
        if (faults.empty()) return std::nullopt;
        std::string shown;
        for (const char32_t c : view.chars)
            shown += c == U'\n' ? std::string(" ¶ ") : std::string(1, char(c));
        FoundFault found = faults.front();
        for (size_t i = 1; i < faults.size(); ++i)
            found.what += "; " + faults[i].what;
        found.what += "\n  shown: " + shown;
        faults_ = std::move(faults);
        return found;
    }

public:
    // Every fault of the last check, for counting by kind.
    const std::vector<FoundFault>& faults() const { return faults_; }

private:
    // Word places in the writer's view: where tokens start and end.
    struct Places {
        std::vector<std::pair<size_t, std::string>> tokens;
        std::vector<size_t> block_starts;
    };
    static Places places_of(const WritersView& view) {
        Places p;
        for (const auto& [token, starts] : view.shown) {
            for (const size_t s : starts)
                p.tokens.push_back({s, token});
        }
        std::ranges::sort(p.tokens);
        for (size_t i = 0; i < view.chars.size(); ++i) {
            if (view.chars[i] == U'\n' && i + 1 < view.chars.size() && view.chars[i + 1] != U'\n') p.block_starts.push_back(i + 1);
        }
        return p;
    }

    std::string next_token(Writer& w) { return fmt::format("{}{:03}", w.letter, ++w.typed); }

    // One action, drawn at random or read back from a reproduction's line.
    struct Action {
        size_t writer = 0;
        Kind kind = Kind::Type;
        size_t at = 0;
        std::string token;
        std::vector<std::string> typed;  // Type: one token; Paste: three
        bool after = false;              // Type: after the token, not before it
        size_t end_at = 0;               // ForkRange
        std::string end_token;
        size_t block_start = 0;          // Join
        size_t alt_start = 0;            // SwitchTake
        int64_t direction = 1;
        size_t from = 0, to = 0;         // Move: before block `to`, or the end when it is `from`
    };

    std::optional<FoundFault> act(size_t index) {
        Writer& w = writers_[index];
        const Kind kind = mix_.kinds[below(mix_.kinds.size())];
        if (!mix_.structure_crosses && structure(kind)) {
            if (auto fault = sync()) return fault;
        }
        const WritersView before = view_of(w);
        const Places places = places_of(before);
        if (places.tokens.empty()) return std::nullopt;
        Action a;
        a.writer = index;
        a.kind = kind;
        std::tie(a.at, a.token) = places.tokens[below(places.tokens.size())];
        switch (kind) {
            case Kind::Type:
                a.typed = {next_token(w)};
                a.after = !chance(2);
                break;
            case Kind::Join:
                if (places.block_starts.empty()) return std::nullopt;
                a.block_start = places.block_starts[below(places.block_starts.size())];
                break;
            case Kind::ForkRange:
                std::tie(a.end_at, a.end_token) = places.tokens[below(places.tokens.size())];
                if (a.end_at <= a.at) return std::nullopt;
                break;
            case Kind::SwitchTake: {
                const auto alts = w.session.projection()->alts;
                if (alts.empty()) return std::nullopt;
                a.alt_start = alts[below(alts.size())].global.start;
                a.direction = chance(2) ? 1 : -1;
                break;
            }
            case Kind::Paste:
                for (int i = 0; i < 3; ++i)
                    a.typed.push_back(next_token(w));
                break;
            case Kind::Move: {
                const auto& children = w.session.document().root.children();
                if (!children || children->size() < 2) return std::nullopt;
                a.from = below(children->size());
                a.to = below(children->size());
                break;
            }
            default: break;
        }
        return perform(a, before);
    }

    std::optional<FoundFault> perform(const Action& a, const WritersView& before) {
        const size_t index = a.writer;
        Writer& w = writers_[index];
        const Kind kind = a.kind;
        const Document before_doc = w.session.document();
        const size_t at = a.at;
        const std::string& token = a.token;
        const std::string who(1, w.letter);
        Session& s = w.session;
        bool undoing = false;
        std::optional<Ulid> comment;
        std::string did;
        switch (kind) {
            case Kind::Type: {
                const std::string& typed = a.typed.front();
                s.set_typing_marks({});
                if (!a.after) {
                    s.place_caret(at, true);
                    did = fmt::format("{} types \"{} \" before {}", who, typed, token);
                    (void)s.replace_selection(typed + " ");
                } else {
                    s.place_caret(at + token_length, false);
                    did = fmt::format("{} types \" {}\" after {}", who, typed, token);
                    (void)s.replace_selection(" " + typed);
                }
                break;
            }
            case Kind::Enter:
                s.place_caret(at, true);
                did = fmt::format("{} presses Enter before {}", who, token);
                (void)s.paragraph_break();
                break;
            case Kind::Join:
                s.place_caret(a.block_start, true);
                did = fmt::format("{} joins the block at {} to the one before", who, a.block_start);
                (void)s.join_paragraphs(false);
                break;
            case Kind::ForkWord:
                s.place_caret(at + 1, true);
                did = fmt::format("{} forks {}", who, token);
                (void)s.fork();
                break;
            case Kind::ForkRange:
                s.move_caret(std::nullopt, at, a.end_at + token_length, true);
                did = fmt::format("{} forks {} to {}", who, token, a.end_token);
                (void)s.fork();
                break;
            case Kind::SwitchTake:
                s.place_caret(a.alt_start, true);
                did = fmt::format("{} switches the take at {} by {}", who, a.alt_start, a.direction);
                (void)s.cycle_take(a.direction);
                break;
            case Kind::Paste: {
                const std::string text = fmt::format("{} {}\n\n{} ", a.typed[0], a.typed[1], a.typed[2]);
                s.place_caret(at, true);
                did = fmt::format("{} pastes \"{} {} ¶ {} \" before {}", who, a.typed[0], a.typed[1], a.typed[2], token);
                (void)s.paste_text(text);
                break;
            }
            case Kind::Mark: {
                const Mark mark = all_marks[index];
                if (before.marked(at, mark)) return std::nullopt;
                s.move_caret(std::nullopt, at, at + token_length, true);
                did = fmt::format("{} puts {} on {}", who, style_key(mark), token);
                if (auto marked = s.toggle_mark(mark); marked && *marked) ledger_->marked(index, token);
                break;
            }
            case Kind::Comment: {
                s.move_caret(std::nullopt, at, at + token_length, true);
                did = fmt::format("{} comments on {}", who, token);
                if (auto added = s.add_comment_at(author, "on " + token)) comment = *added;
                break;
            }
            case Kind::Move: {
                const auto& children = s.document().root.children();
                if (!children || children->size() < 2 || a.from >= children->size() || a.to >= children->size())
                    return std::nullopt;
                std::optional<Ulid> place;
                if (a.to != a.from) place = (*children)[a.to].id();
                did = fmt::format("{} moves block {} before block {}", who, a.from, place ? std::to_string(a.to) : "the end");
                if (s.move_blocks((*children)[a.from].id(), ExtentKind::Block, place, std::nullopt)) moved_ = true;
                break;
            }
            case Kind::Undo:
                undoing = true;
                did = who + " undoes";
                // One with nothing to take back is kept in the log: it may still end a step.
                if (!s.undo()) {
                    log_.push_back(did + " in vain");
                    return std::nullopt;
                }
                break;
            case Kind::Redo:
                undoing = true;
                did = who + " redoes";
                // One with nothing to take back is kept in the log: it may still end a step.
                if (!s.redo()) {
                    log_.push_back(did + " in vain");
                    return std::nullopt;
                }
                break;
        }
        ++acted_;
        log_.push_back(did);
        if (comment) ledger_->commented(*comment, index, token);
        const WritersView after = view_of(w);
        // Moving blocks, and undoing or redoing a move, change the order the writer wants.
        if (undoing || kind == Kind::Move) ledger_->reordered(before, after);
        if (kind == Kind::Join) ledger_->joined(index, before, after);
        auto faults = ledger_->acted(index, w.letter, undoing, before_doc, before, s.document(), after);
        if (!faults.empty()) {
            faults_ = faults;
            return faults.front();
        }
        if (!mix_.structure_crosses && structure(kind)) return sync();
        return std::nullopt;
    }

    Writer* writer_named(const std::string& letter) {
        for (Writer& w : writers_) {
            if (w.letter == letter.front()) return &w;
        }
        return nullptr;
    }

    std::optional<FoundFault> replay_line(const std::string& line) {
        static const std::vector<std::pair<Kind, std::regex>> acts = {
            {Kind::Type, std::regex(R"~(([A-Z]) types "(\S+) " before (\S+))~")},
            {Kind::Type, std::regex(R"~(([A-Z]) types " (\S+)" after (\S+))~")},
            {Kind::Enter, std::regex(R"~(([A-Z]) presses Enter before (\S+))~")},
            {Kind::Join, std::regex(R"~(([A-Z]) joins the block at (\d+) to the one before)~")},
            {Kind::ForkRange, std::regex(R"~(([A-Z]) forks (\S+) to (\S+))~")},
            {Kind::ForkWord, std::regex(R"~(([A-Z]) forks (\S+))~")},
            {Kind::SwitchTake, std::regex(R"~(([A-Z]) switches the take at (\d+) by (-?\d+))~")},
            {Kind::Paste, std::regex(R"~(([A-Z]) pastes "(\S+) (\S+) ¶ (\S+) " before (\S+))~")},
            {Kind::Mark, std::regex(R"~(([A-Z]) puts (\S+) on (\S+))~")},
            {Kind::Comment, std::regex(R"~(([A-Z]) comments on (\S+))~")},
            {Kind::Move, std::regex(R"~(([A-Z]) moves block (\d+) before block (\d+|the end))~")},
            {Kind::Undo, std::regex(R"~(([A-Z]) undoes( in vain)?)~")},
            {Kind::Redo, std::regex(R"~(([A-Z]) redoes( in vain)?)~")},
        };
        static const std::regex synced(R"~(all sync(, choosing (.*))?)~");
        static const std::regex sent(R"~(([A-Z]) sends)~");
        static const std::regex received(R"~(([A-Z]) receives batch (\d+) of \d+( \(it comes again later\))?)~");
        std::smatch m;
        if (std::regex_match(line, m, synced)) {
            std::istringstream choices(m[2]);
            replayed_choices_.clear();
            for (std::string choice; choices >> choice;)
                replayed_choices_.push_back({std::stoul(choice) - 1, choice.ends_with('+')});
            return sync_and_check();
        }
        if (std::regex_match(line, m, sent)) {
            if (Writer* w = writer_named(m[1])) send(*w);
            return std::nullopt;
        }
        if (std::regex_match(line, m, received)) {
            Writer* w = writer_named(m[1]);
            if (w && !w->inbox.empty()) deliver(*w, std::min<size_t>(std::stoul(m[2]) - 1, w->inbox.size() - 1), m[3].matched);
            return std::nullopt;
        }
        for (const auto& [kind, pattern] : acts) {
            if (!std::regex_match(line, m, pattern)) continue;
            Writer* w = writer_named(m[1]);
            if (!w) return std::nullopt;
            const WritersView before = view_of(*w);
            const Places places = places_of(before);
            const auto place_of = [&](const std::string& token) -> std::optional<size_t> {
                for (const auto& [at, shown] : places.tokens) {
                    if (shown == token) return at;
                }
                return std::nullopt;
            };
            Action a;
            a.writer = size_t(w - writers_.data());
            a.kind = kind;
            const bool typing = kind == Kind::Type || kind == Kind::Paste;
            if (typing) {
                for (size_t i = 2; i + 1 < m.size(); ++i)
                    a.typed.push_back(m[i]);
                a.after = line.find("\" after ") != std::string::npos;
            }
            const std::string token = typing || kind == Kind::Mark ? m[m.size() - 1].str() : m.size() > 2 ? m[2].str() : std::string();
            if (kind == Kind::Join) {
                a.block_start = std::stoul(m[2]);
            } else if (kind == Kind::SwitchTake) {
                a.alt_start = std::stoul(m[2]);
                a.direction = std::stol(m[3]);
            } else if (kind == Kind::Move) {
                a.from = std::stoul(m[2]);
                a.to = m[3] == "the end" ? a.from : std::stoul(m[3]);
            } else if (kind != Kind::Undo && kind != Kind::Redo) {
                const auto at = place_of(token);
                if (!at) return std::nullopt;
                a.at = *at;
                a.token = token;
            }
            if (kind == Kind::ForkRange) {
                const auto end_at = place_of(m[3]);
                if (!end_at || *end_at <= a.at) return std::nullopt;
                a.end_at = *end_at;
                a.end_token = m[3];
            }
            return perform(a, before);
        }
        return std::nullopt;
    }

    // Every id of a run falls in one millisecond and sorts by its seeded bits alone, so that a
    // run and its replay order their ids alike however long each takes.
    const clock::FixedTime time_{UtcTime{1'750'000'000, 0}};
    Mix mix_;
    std::mt19937_64 random_;
    std::optional<WritersLedger> ledger_;
    std::vector<Writer> writers_;
    std::vector<std::string> log_;
    std::vector<FoundFault> faults_;
    std::optional<FoundFault> fault_;
    bool moved_ = false;
    bool syncing_ = false;
    std::string sync_choices_;
    std::deque<std::pair<size_t, bool>> replayed_choices_;
    size_t acted_ = 0;
};

std::optional<std::string> run_seed(uint64_t seed, Mix mix) {
    WritersRun run(seed, mix);
    const auto fault = run.run();
    if (!fault) return std::nullopt;
    return fmt::format("{}: {}\n  after:{}", fault_name(fault->kind), fault->what, run.reproduction());
}

// Replays the short form of a mix, named `name`, and fails with what it finds wrong.
void expect_replay_holds(const char* name, uint32_t seed, size_t writers,
                         const std::vector<std::string>& lines) {
    SCOPED_TRACE(name);
    const clock::SeededIds ids(seed);
    WritersRun run(seed, Mix{writers, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

void expect_mix_holds(Mix mix, uint32_t seeds = 250) {
    for (const size_t writers : {2u, 3u}) {
        SCOPED_TRACE(fmt::format("{} writers", writers));
        mix.writers = writers;
        test::expect_seeds_hold("PENLOFT_WRITERS_SEEDS", seeds, [&](uint64_t seed) { return run_seed(seed, mix); });
    }
}

// A writer who undoes before another's block move arrives still sees the old order: that is
// no order it asks for, and the move's order stands.
TEST(SessionWritersProperty, AnUndoOnAnOldViewKeepsTheOrderAnotherWritersMoveAskedFor) {
    Session start = Session::new_document();
    ASSERT_TRUE(start.paste_text(start_text));
    Session moved = Session::new_document();
    ASSERT_TRUE(moved.paste_text(start_text));
    const auto& children = *moved.document().root.children();
    ASSERT_TRUE(moved.move_blocks(children[2].id(), ExtentKind::Block, children[0].id(), std::nullopt));
    const WritersView old_view(start.document(), *start.projection());
    const WritersView new_view(moved.document(), *moved.projection());
    ASSERT_LT(*new_view.only_place("S005"), *new_view.only_place("S001"));

    WritersLedger ledger({all_marks[0], all_marks[1]});
    ledger.start_with(old_view);
    ledger.reordered(old_view, new_view);
    ledger.reordered(old_view, old_view);
    EXPECT_TRUE(ledger.check(moved.document(), new_view, false).empty());
}

Session opened_start() {
    Session s = Session::new_document();
    EXPECT_TRUE(s.paste_text(start_text));
    return s;
}

WritersView view_of_session(const Session& s) { return WritersView(s.document(), *s.projection()); }

// The writer whose words start with `letter` types `token` after `word`, as the ledger learns.
void type_after(Session& s, WritersLedger& ledger, char letter, const std::string& token,
                const std::string& word) {
    const Document before_doc = s.document();
    const WritersView before = view_of_session(s);
    s.place_caret(*before.only_place(word) + token_length, false);
    ASSERT_TRUE(s.replace_selection(" " + token));
    EXPECT_TRUE(ledger.acted(size_t(letter - 'A'), letter, false, before_doc, before, s.document(),
                             view_of_session(s))
                    .empty());
}

// A writer who forked two words, marked the first in the take in use and then saw the other
// take, whose copy is unmarked, undoes its mark: the undo takes it off the take not in use, and
// the writer's undo of the fork after it leaves the word rightly unmarked. An undo that changes
// how many copies of the word there are says nothing of the mark.
TEST(SessionWritersProperty, AnUndoOfAWritersMarkOnATakeNotInUseTakesTheMarkBack) {
    const auto forked = [](bool mark) {
        Session s = opened_start();
        const WritersView start = view_of_session(s);
        s.move_caret(std::nullopt, *start.only_place("S001"),
                     *start.only_place("S002") + token_length, true);
        EXPECT_TRUE(s.fork());
        s.move_caret(std::nullopt, 0, token_length, true);
        if (mark) {
            EXPECT_TRUE(s.toggle_mark(all_marks[0]));
        }
        s.place_caret(0, true);
        EXPECT_TRUE(s.cycle_take(1));
        return s;
    };
    const Session marked = forked(true);
    const Session unmarked = forked(false);
    const Session unforked = opened_start();
    const WritersView marked_view = view_of_session(marked);
    ASSERT_FALSE(marked_view.marked(*marked_view.only_place("S001"), all_marks[0]));

    WritersLedger ledger({all_marks[0], all_marks[1]});
    ledger.start_with(view_of_session(unforked));
    ledger.marked(0, "S001");
    WritersLedger fork_undone_first = ledger;
    EXPECT_TRUE(ledger.acted(0, 'A', true, marked.document(), marked_view, unmarked.document(),
                             view_of_session(unmarked))
                    .empty());
    EXPECT_TRUE(ledger.acted(0, 'A', true, unmarked.document(), view_of_session(unmarked),
                             unforked.document(), view_of_session(unforked))
                    .empty());
    EXPECT_TRUE(ledger.check(unforked.document(), view_of_session(unforked), false).empty());

    EXPECT_TRUE(fork_undone_first.acted(0, 'A', true, marked.document(), marked_view,
                                        unforked.document(), view_of_session(unforked))
                    .empty());
    const auto faults =
        fork_undone_first.check(unforked.document(), view_of_session(unforked), false);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].what, "the emphasis of S001 is gone");
}

void move_last_block_first(Session& s) {
    const auto& children = *s.document().root.children();
    ASSERT_TRUE(s.move_blocks(children.back().id(), ExtentKind::Block, children.front().id(), std::nullopt));
}

void join_to_the_block_before(Session& s, const std::string& word) {
    s.place_caret(*view_of_session(s).only_place(word), true);
    ASSERT_TRUE(s.join_paragraphs(false));
}

// A writer who joins two blocks after another writer's move put them in the other order asks
// for the order it sees, of its own words too.
TEST(SessionWritersProperty, AJoinKeepsTheOrderItsWriterSawAfterAnotherWritersMove) {
    WritersLedger ledger({all_marks[0], all_marks[1]});
    Session mover = opened_start();
    ledger.start_with(view_of_session(mover));
    const WritersView unmoved = view_of_session(mover);
    move_last_block_first(mover);
    ledger.reordered(unmoved, view_of_session(mover));

    // The other writer typed into the last block, then the first, before the move reached it.
    Session writer = opened_start();
    type_after(writer, ledger, 'B', "B001", "S008");
    type_after(writer, ledger, 'B', "B002", "S001");
    move_last_block_first(writer);
    const WritersView moved = view_of_session(writer);
    ASSERT_LT(*moved.only_place("B001"), *moved.only_place("B002"));
    join_to_the_block_before(writer, "S001");
    const WritersView joined = view_of_session(writer);
    ASSERT_TRUE(joined.same_block(*joined.only_place("B001"), *joined.only_place("B002")));

    ledger.joined(1, moved, joined);
    EXPECT_TRUE(ledger.check(writer.document(), joined, true).empty());
}

// A writer who moves the last block first and joins it to the one after, unaware of the words
// another writer typed in the two, asks nothing of their order: they come together in its
// order of the blocks. Blocks that came together without such a join keep it.
TEST(SessionWritersProperty, AJoinAsksNothingOfTheOrderOfWordsItsWriterDidNotSee) {
    WritersLedger ledger({all_marks[0], all_marks[1]});
    Session writer = opened_start();
    ledger.start_with(view_of_session(writer));
    type_after(writer, ledger, 'A', "A001", "S001");
    type_after(writer, ledger, 'A', "A002", "S008");

    Session joiner = opened_start();
    const WritersView unmoved = view_of_session(joiner);
    move_last_block_first(joiner);
    const WritersView moved = view_of_session(joiner);
    ledger.reordered(unmoved, moved);
    join_to_the_block_before(joiner, "S001");
    const WritersLedger unjoined = ledger;
    ledger.joined(1, moved, view_of_session(joiner));

    // What both converge on: the writer's words follow their blocks.
    move_last_block_first(writer);
    join_to_the_block_before(writer, "S001");
    const WritersView converged = view_of_session(writer);
    ASSERT_LT(*converged.only_place("A002"), *converged.only_place("A001"));
    ASSERT_TRUE(converged.same_block(*converged.only_place("A002"), *converged.only_place("A001")));

    EXPECT_TRUE(ledger.check(writer.document(), converged, true).empty());
    const auto faults = unjoined.check(writer.document(), converged, true);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].what, "A002 came before A001");
}

void move_first_block_after_the_second(Session& s) {
    const auto& children = *s.document().root.children();
    ASSERT_TRUE(s.move_blocks(children.front().id(), ExtentKind::Block, children[3].id(), std::nullopt));
}

// A writer who joins two blocks before another writer's move of them reaches it asks nothing
// of the order the move asked for: no document can tell which of the two came later. A writer
// who joins them after the move reached it asks for the order it sees.
TEST(SessionWritersProperty, AJoinUnawareOfAnotherWritersMoveAsksNothingOfTheMovesOrder) {
    Session mover = opened_start();
    const WritersView unmoved = view_of_session(mover);
    move_first_block_after_the_second(mover);
    const WritersView moved = view_of_session(mover);
    ASSERT_LT(*moved.only_place("S005"), *moved.only_place("S001"));

    // What the two writers may converge on, with the marker between S004 and S005 gone.
    Session joiner = opened_start();
    join_to_the_block_before(joiner, "S005");
    const WritersView joined_unaware = view_of_session(joiner);
    join_to_the_block_before(mover, "S001");
    const WritersView joined_moved = view_of_session(mover);
    ASSERT_TRUE(joined_moved.same_block(*joined_moved.only_place("S005"),
                                        *joined_moved.only_place("S001")));

    WritersLedger unaware({all_marks[0], all_marks[1]});
    unaware.start_with(unmoved);
    unaware.reordered(unmoved, moved);
    unaware.joined(1, unmoved, joined_unaware);
    EXPECT_TRUE(unaware.check(mover.document(), joined_moved, true).empty());
    EXPECT_TRUE(unaware.check(joiner.document(), joined_unaware, true).empty());

    WritersLedger aware({all_marks[0], all_marks[1]});
    aware.start_with(unmoved);
    aware.reordered(unmoved, moved);
    aware.joined(0, moved, joined_moved);
    EXPECT_TRUE(aware.check(mover.document(), joined_moved, true).empty());
    const auto faults = aware.check(joiner.document(), joined_unaware, true);
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0].kind, WritersFault::Scrambled);
    EXPECT_EQ(faults[0].what, "S001 came before S005");

    // The same two edits, the join told first: the move, unaware of it, asks nothing of the
    // order the join asked for either.
    WritersLedger joined_first({all_marks[0], all_marks[1]});
    joined_first.start_with(unmoved);
    joined_first.joined(1, unmoved, joined_unaware);
    joined_first.reordered(unmoved, moved);
    EXPECT_TRUE(joined_first.check(mover.document(), joined_moved, true).empty());
    EXPECT_TRUE(joined_first.check(joiner.document(), joined_unaware, true).empty());
}

// Two writers who join the same two blocks the opposite way round, one after its own move of
// them and the other unaware of that move, neither seeing the other's join, ask nothing of the
// order of their words: both joins may delete one break, and no document can tell which of the
// two came later.
TEST(SessionWritersProperty, JoinsOfTwoBlocksTheOppositeWayRoundAskNothingOfTheirOrder) {
    Session mover = opened_start();
    const WritersView unmoved = view_of_session(mover);
    move_first_block_after_the_second(mover);
    const WritersView moved = view_of_session(mover);
    join_to_the_block_before(mover, "S001");
    const WritersView joined_moved = view_of_session(mover);
    Session joiner = opened_start();
    join_to_the_block_before(joiner, "S005");
    const WritersView joined_unaware = view_of_session(joiner);
    ASSERT_TRUE(joined_unaware.same_block(*joined_unaware.only_place("S001"),
                                          *joined_unaware.only_place("S005")));

    WritersLedger ledger({all_marks[0], all_marks[1]});
    ledger.start_with(unmoved);
    ledger.reordered(unmoved, moved);
    ledger.joined(1, unmoved, joined_unaware);
    ledger.joined(0, moved, joined_moved);
    EXPECT_TRUE(ledger.check(joiner.document(), joined_unaware, true).empty());
    EXPECT_TRUE(ledger.check(mover.document(), joined_moved, true).empty());
}

Session opened_with(const char* text) {
    Session s = Session::new_document();
    EXPECT_TRUE(s.paste_text(text));
    return s;
}

// A writer moved the last block up before the second, and the other, having seen that, forked
// across from S009 to S005; the mover's undo, unaware of the fork, put the last block back and
// left S006 S007 running on from the first block, ahead of S005 in the fork's take. The fork's
// writer, unaware of that undo, undid the fork, giving S005 back before S006: once both undos
// meet, the two share a block in the order both writers saw, and no document could show them
// the way the mover's undo parted them. That pair asks nothing; the rest of its order stands.
TEST(SessionWritersProperty, AnUndoPartingTwoWordsOfOneBlockTheOtherWayRoundAsksNothingOfThem) {
    const Session start = opened_start();
    const Session moved = opened_with("S001 S002 S003 S004\n\nS008 S009 S010 S011\n\nS005 S006 S007");
    const Session undone = opened_with("S001 S002 S003 S004 S006 S007\n\nS008 S009 S010 S011\n\nS005");
    WritersLedger ledger({all_marks[0], all_marks[1]});
    ledger.start_with(view_of_session(start));
    ledger.reordered(view_of_session(start), view_of_session(moved));
    ledger.reordered(view_of_session(moved), view_of_session(undone));
    EXPECT_TRUE(ledger.check(start.document(), view_of_session(start), true).empty());

    const Session scrambled = opened_with("S001 S002 S003 S004\n\nS005 S007 S006\n\nS008 S009 S010 S011");
    const auto faults = ledger.check(scrambled.document(), view_of_session(scrambled), true);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].what, "S007 came before S006");
}

// What holds today: typing, marks, comments, undo and redo all cross; edits of structure are
// made in step, and not undone.
TEST(SessionWritersProperty, TypingMarksCommentsAndUndoCrossWithoutLoss) {
    expect_mix_holds(Mix{2, {Kind::Type, Kind::Type, Kind::Type, Kind::Mark, Kind::Comment, Kind::Undo, Kind::Undo,
                             Kind::Redo},
                         true});
}

TEST(SessionWritersProperty, EditsOfStructureInStepKeepEveryWord) {
    expect_mix_holds(Mix{2,
                         {Kind::Type, Kind::Type, Kind::Type, Kind::Enter, Kind::Join, Kind::ForkWord, Kind::ForkRange,
                          Kind::SwitchTake, Kind::Paste, Kind::Mark, Kind::Comment, Kind::Move},
                         false});
}

// A writer's session, opened from the shared start under its own peer id, and how far it has
// sent its edits.
struct Sending {
    Session session;
    vorn::VersionVector sent;

    Sending(vorn::ByteSpan start, vorn::PeerID id)
        : session([&] {
              auto peer = Peer::open(start, id);
              EXPECT_TRUE(peer);
              auto document = peer->document();
              EXPECT_TRUE(document);
              return Session::from_peer(std::move(*peer), std::move(*document), 0, std::nullopt);
          }()),
          sent(session.peer().version_vector()) {}

    vorn::Bytes updates() {
        auto bytes = vorn::export_(session.peer().doc(), vorn::ExportMode::updates(sent));
        EXPECT_TRUE(bytes);
        sent = session.peer().version_vector();
        return *bytes;
    }
    void fork_word(const std::string& word) {
        session.place_caret(*view_of_session(session).only_place(word) + 1, true);
        ASSERT_TRUE(session.fork());
    }
};

// One writer forks a word and then across three paragraphs, types a word into the take and
// undoes both; the other forked a word in the take in between. Each writer's session carries
// that fork out of the take the undo dropped, and takes the other's carrying too: the fork
// shows with both its takes on both, whichever writer takes the other's edits first and whatever
// their peer ids.
TEST(SessionWritersProperty, AForkCarriedOutOfATakeAnUndoDroppedShowsAlikeToBothWriters) {
    Session start = opened_start();
    const auto snapshot = vorn::export_(start.peer().doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(snapshot);
    for (const bool undoer_above : {true, false}) {
        for (const bool undoer_takes_first : {true, false}) {
            SCOPED_TRACE(fmt::format("the undoer's peer id {} the other's, {} first",
                                     undoer_above ? "above" : "below",
                                     undoer_takes_first ? "the fork arrives" : "the undo arrives"));
            Sending undoer(*snapshot, undoer_above ? 908 : 667);
            Sending other(*snapshot, undoer_above ? 667 : 908);
            undoer.fork_word("S003");
            const WritersView view = view_of_session(undoer.session);
            undoer.session.move_caret(std::nullopt, *view.only_place("S002"), *view.only_place("S010") + token_length, true);
            ASSERT_TRUE(undoer.session.fork());
            ASSERT_TRUE(other.session.apply_remote(undoer.updates(), std::nullopt));
            undoer.session.place_caret(*view_of_session(undoer.session).only_place("S005") + token_length, false);
            ASSERT_TRUE(undoer.session.replace_selection(" A002"));
            const vorn::Bytes typed = undoer.updates();
            ASSERT_TRUE(undoer.session.undo());
            other.fork_word("S004");
            ASSERT_TRUE(undoer.session.undo());
            const vorn::Bytes undone = undoer.updates();
            const vorn::Bytes forked = other.updates();
            if (undoer_takes_first) {
                ASSERT_TRUE(undoer.session.apply_remote(forked, std::nullopt));
            }
            ASSERT_TRUE(other.session.apply_remote(typed, std::nullopt));
            ASSERT_TRUE(other.session.apply_remote(undone, std::nullopt));
            if (!undoer_takes_first) {
                ASSERT_TRUE(undoer.session.apply_remote(forked, std::nullopt));
            }
            for (int round = 0; round < 4 && undoer.session.peer().version_vector() != other.session.peer().version_vector(); ++round) {
                const vorn::Bytes from_undoer = undoer.updates();
                const vorn::Bytes from_other = other.updates();
                ASSERT_TRUE(undoer.session.apply_remote(from_other, std::nullopt));
                ASSERT_TRUE(other.session.apply_remote(from_undoer, std::nullopt));
            }
            for (const Sending* writer : {&undoer, &other})
                EXPECT_EQ(test::shape(writer->session.document()),
                          R"(seq[ "S001 S002 " alt{"S003" *"S003"} " " alt{"S004" *"S004"} para "S005 S006 S007" para "S008 S009 S010 S011" ])");
        }
    }
}

// One action of a writer on its own view, placed by the words and blocks it sees.
using WriterAct = std::function<void(Session&)>;

// Moves the root's child `from` with its block before the block of child `before`.
WriterAct move_block(size_t from, size_t before) {
    return [=](Session& s) {
        const auto& children = *s.document().root.children();
        ASSERT_TRUE(s.move_blocks(children[from].id(), ExtentKind::Block, children[before].id(), std::nullopt));
    };
}

WriterAct move_block_to_the_end(size_t from) {
    return [=](Session& s) {
        const auto& children = *s.document().root.children();
        ASSERT_TRUE(s.move_blocks(children[from].id(), ExtentKind::Block, std::nullopt, std::nullopt));
    };
}

WriterAct fork_words(std::string first, std::string last) {
    return [=](Session& s) {
        const WritersView view = view_of_session(s);
        s.move_caret(std::nullopt, *view.only_place(first), *view.only_place(last) + token_length, true);
        ASSERT_TRUE(s.fork());
    };
}

WriterAct join_before(std::string word) {
    return [=](Session& s) { join_to_the_block_before(s, word); };
}

WriterAct fork_word(std::string word) {
    return [=](Session& s) {
        s.place_caret(*view_of_session(s).only_place(word) + 1, true);
        ASSERT_TRUE(s.fork());
    };
}

const WriterAct undo = [](Session& s) { ASSERT_TRUE(s.undo()); };

WriterAct paste_lines_before(std::string first, std::string second, std::string third, std::string word) {
    return [=](Session& s) {
        s.place_caret(*view_of_session(s).only_place(word), true);
        ASSERT_TRUE(s.paste_text(first + " " + second + "\n\n" + third + " "));
    };
}

// In place of an act: the writer takes in what the other has made so far.
struct TakesIn {};

// Two writers each make their edits of structure unaware of the other's, then take in each
// other's until both hold the same: the paragraphs each writer kept apart show apart, each with
// its words in order, alike to both, whichever has the higher peer id. The shortest forms of
// seeds of the whole mix.
TEST(SessionWritersProperty, CrossingBlockMovesAndForksKeepParagraphsWholeAndApart) {
    const struct {
        const char* name;
        // The seed whose ids the nodes take, as in its run.
        uint32_t seed;
        // Each act of the first writer (0) or the second (1), in the order they were made.
        std::vector<std::pair<size_t, std::variant<WriterAct, TakesIn>>> acts;
        // With the first writer's peer id above the second's, and below: the tree keeps the
        // block move that sorts last.
        std::array<const char*, 2> after;
    } cases[] = {
        // The second writer's fork across the first paragraph's words cut its text, whose rest
        // and choice point both writers moved below the next one: the break the moves left
        // leading the document goes after the choice point, not before the next paragraph's text.
        {"the first paragraph moved down and back, and forked and moved down by the other writer", 14343,
         {{1, fork_words("S002", "S004")}, {0, move_block(0, 4)}, {0, move_block(0, 3)}, {1, move_block(0, 5)}},
         {R"(seq[ "S001 " alt{"S002 S003 S004" *"S002 S003 S004"} para "S005 S006 S007" para "S008 S009 S010 S011" ])",
          R"(seq[ "S005 S006 S007" para "S001 " alt{"S002 S003 S004" *"S002 S003 S004"} para "S008 S009 S010 S011" ])"}},
        // The second writer forked across the break after the paragraph the first moved up
        // and joined the two lines in the take: the break the first writer's move carried
        // there is no node of the take the join took out, and stays before the moved paragraph.
        {"the second paragraph moved up, and the other writer forks across its end and joins in the take", 2655,
         {{0, move_block(1, 0)}, {1, fork_words("S007", "S008")}, {1, join_before("S008")}},
         {R"(seq[ "S005 S006 " alt{*seq[ "S007" "S008" ] seq[ "S007" para "S008" ]} para "S001 S002 S003 S004" " S009 S010 S011" ])",
          R"(seq[ "S005 S006 " alt{*seq[ "S007" "S008" ] seq[ "S007" para "S008" ]} para "S001 S002 S003 S004" " S009 S010 S011" ])"}},
        // The first writer forked across from the first paragraph into the last, taking the
        // second whole, and forked a word of it in the take; the second writer, unaware, forked
        // its first word, then forked across it and undid that: the choice point of its first
        // word, put back beside the first writer's choice point, goes into the take right before
        // the rest of its paragraph, not after the text the first writer's word fork cut off.
        {"a fork across and a word in its take forked, while the other writer forks the first word and undoes a fork across it", 13515,
         {{0, fork_words("S002", "S010")}, {1, fork_word("S005")}, {0, fork_word("S006")}, {1, fork_words("S004", "S008")},
          {1, undo}},
         {R"(seq[ "S001 " alt{*seq[ "S002 S003 S004" para alt{"S005" *"S005"} " " alt{"S006" *"S006"} " S007" para "S008 S009 S010" ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008 S009 S010" ]} " S011" ])",
          R"(seq[ "S001 " alt{*seq[ "S002 S003 S004" para alt{"S005" *"S005"} " " alt{"S006" *"S006"} " S007" para "S008 S009 S010" ] seq[ "S002 S003 S004" para "S005 S006 S007" para "S008 S009 S010" ]} " S011" ])"}},
        // The first writer pasted lines before the second paragraph and undid the paste; the
        // second, who had forked its last word and took in the paste alone, pasted lines inside
        // the paste's last line: the choice point goes on after the word before it, in that
        // paste's last line, not after the text the first writer's undo gave that word back to.
        {"a paste undone, while the other writer forks the paragraph's last word and pastes into the pasted line", 7016,
         {{1, fork_word("S007")}, {0, paste_lines_before("A003", "A004", "A005", "S005")}, {1, TakesIn{}}, {0, undo},
          {1, paste_lines_before("B001", "B002", "B003", "S006")}},
         {R"(seq[ "S001 S002 S003 S004" para "S005 B001 B002" para "B003 S006 " alt{"S007" *"S007"} para "S008 S009 S010 S011" ])",
          R"(seq[ "S001 S002 S003 S004" para "S005 B001 B002" para "B003 S006 " alt{"S007" *"S007"} para "S008 S009 S010 S011" ])"}},
        // The first writer moved the second paragraph to the end and the last to the top, then
        // forked the moved paragraph's first word; the second, unaware, forked a word of the
        // first paragraph and moved it below the second, carrying the break between the two that
        // the first writer's move had carried too: that break goes back before the choice point
        // that opens the forked paragraph, not before the first paragraph's text.
        {"two paragraphs moved to the ends, the other writer moving the first down, both with a word forked", 5427,
         {{0, move_block_to_the_end(1)}, {0, move_block(1, 0)}, {0, fork_word("S005")}, {1, fork_word("S002")},
          {1, move_block(0, 5)}},
         {R"(seq[ "S008 S009 S010 S011" para "S001 " alt{"S002" *"S002"} " S003 S004" para alt{"S005" *"S005"} " S006 S007" ])",
          R"(seq[ "S008 S009 S010 S011" para "S001 " alt{"S002" *"S002"} " S003 S004" para alt{"S005" *"S005"} " S006 S007" ])"}},
    };
    const clock::FixedTime time{UtcTime{1'750'000'000, 0}};
    for (const auto& c : cases) {
        for (const bool first_above : {true, false}) {
            SCOPED_TRACE(fmt::format("{}, the first writer's peer id {}", c.name, first_above ? "above" : "below"));
            const clock::SeededIds ids(c.seed);
            Session start = opened_start();
            const auto snapshot = vorn::export_(start.peer().doc(), vorn::ExportMode::snapshot());
            ASSERT_TRUE(snapshot);
            std::vector<Sending> writers;
            writers.emplace_back(*snapshot, first_above ? 813 : 167);
            writers.emplace_back(*snapshot, first_above ? 167 : 813);
            for (const auto& [writer, act] : c.acts) {
                if (const auto* made = std::get_if<WriterAct>(&act)) {
                    (*made)(writers[writer].session);
                } else {
                    ASSERT_TRUE(writers[writer].session.apply_remote(writers[1 - writer].updates(), std::nullopt));
                }
            }
            const auto settled = [&] {
                return std::ranges::all_of(writers, [&](const Sending& w) {
                    return w.session.peer().version_vector() == writers.front().session.peer().version_vector();
                });
            };
            for (int round = 0; round < 4 && !settled(); ++round) {
                std::vector<vorn::Bytes> sent;
                for (Sending& w : writers)
                    sent.push_back(w.updates());
                for (size_t to = 0; to < writers.size(); ++to) {
                    for (size_t from = 0; from < writers.size(); ++from) {
                        if (from == to) continue;
                        ASSERT_TRUE(writers[to].session.apply_remote(sent[from], std::nullopt));
                    }
                }
            }
            for (const Sending& writer : writers)
                EXPECT_EQ(test::shape(writer.session.document()), c.after[first_above ? 0 : 1]);
        }
    }
}

// Two writers paste lines into the second paragraph, one before its first word, the other before
// its last, and both undo their pastes unaware of each other, the second then forking across from
// the first writer's pasted line into the words before its own paste, while a third, who saw both
// pastes only, pastes into the first paragraph. The first writer's undo deletes the text that fork
// cut its head from; a peer that holds the fork when the undo arrives repairs the fork from that
// deleted text again: the word the second writer's undo gave back after the head follows the
// choice point.
TEST(SessionWritersProperty, AForkAcrossCutFromATextAnUnseenUndoDeletesStaysBeforeWhatFollowedItsHead) {
    const std::vector<std::string> lines = {
        "A has peer id 783",
        "B has peer id 596",
        "C has peer id 631",
        "B pastes \"B001 B002 ¶ B003 \" before S007",
        "A pastes \"A002 A003 ¶ A004 \" before S005",
        "all sync, choosing 1 1 1+ 1 1",
        "A undoes",
        "B undoes",
        "B forks A003 to S006",
        "C pastes \"C001 C002 ¶ C003 \" before S003",
    };
    const clock::SeededIds ids(4063);
    WritersRun run(4063, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines into a paragraph, the other comments on the first word of the second
// line and, unaware of what comes next, forks across from that paragraph's start into the next,
// while the first undoes and redoes the paste. Both writers read one document: a repair that
// puts the redone line into the take and deletes the old one, written by each peer as it hears of
// the other, must not leave the comment on the word for one of them only.
TEST(SessionWritersProperty, ARedonePastesCommentedLineBesideAForkAcrossReadsAlikeForBoth) {
    const std::vector<std::string> lines = {
        "A has peer id 476",
        "B has peer id 406",
        "A pastes \"A001 A002 ¶ A003 \" before S007",
        "all sync",
        "B comments on A003",
        "all sync",
        "B forks S005 to S010",
        "A undoes",
        "A redoes",
        "all sync",
    };
    const clock::SeededIds ids(7586);
    WritersRun run(7586, Mix{2, every_kind, true});
    const auto fault = run.replay(lines);
    EXPECT_FALSE(fault && fault->kind == WritersFault::Diverged) << fault->what << run.reproduction();
}

// One writer pastes two lines before the first word, forks that word, which its paragraph holds
// alone, and pastes two lines before the line it is in, while the other, unaware, moves a
// paragraph up right after that word's paragraph: the choice point stays in the line the pastes
// left it in, ahead of the paragraph moved in.
TEST(SessionWritersProperty, AWordForkedBetweenTwoPastesStaysAheadOfParagraphsMovedInAfterIt) {
    const std::vector<std::string> lines = {
        "A has peer id 951",
        "B has peer id 82",
        "B presses Enter before S002",
        "all sync, choosing 2+ 2 1 1",
        "B moves block 5 before block 2",
        "B presses Enter before S002",
        "A pastes \"A001 A002 ¶ A003 \" before S001",
        "A forks S001",
        "B moves block 7 before block 2",
        "A pastes \"A004 A005 ¶ A006 \" before A003",
    };
    const clock::SeededIds ids(16138);
    WritersRun run(16138, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines into a paragraph and presses Enter before each of the first line's
// words, while another, unaware, presses Enter before that paragraph's first word and moves a
// paragraph up above it, after a third writer's fork elsewhere: the lines the Enters cut off stay
// after their text, ahead of the paste's second line.
TEST(SessionWritersProperty, LinesEntersCutOffAPastedLineStayAheadOfThePastesSecondLine) {
    const std::vector<std::string> lines = {
        "A has peer id 828",
        "B has peer id 790",
        "C has peer id 326",
        "A presses Enter before S007",
        "C forks S010",
        "A joins the block at 39 to the one before",
        "all sync, choosing 1 1 2+ 2 1 1+ 2+ 1 1+ 1+ 1",
        "B moves block 5 before block 0",
        "all sync, choosing 2+ 1+ 1 1 2 1+ 1 2 1",
        "B pastes \"B001 B002 ¶ B003 \" before S003",
        "B sends",
        "C presses Enter before S002",
        "C moves block 7 before block 1",
        "B presses Enter before B001",
        "B presses Enter before B002",
        "all sync, choosing 2 1 1+ 1 3 2 1 1 2 1 1 2 1 1 1 2+ 1 1",
    };
    const clock::SeededIds ids(19605);
    WritersRun run(19605, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks across from the second word into the last paragraph while the other, unaware,
// types a word before that second word; after both have it the first undoes the fork, and the
// other, unaware of the undo, types a word in the take: the word typed at the cut stays before
// the words given back, where its writer put it, ahead of the word typed after it.
TEST(SessionWritersProperty, AWordTypedAtTheCutOfAnUndoneForkAcrossStaysBeforeTheWordsGivenBack) {
    const std::vector<std::string> lines = {
        "A has peer id 545",
        "B has peer id 681",
        "A forks S002 to S009",
        "B types \"B001 \" before S002",
        "all sync, choosing 1 1",
        "A undoes",
        "B types \"B005 \" before S004",
    };
    const clock::SeededIds ids(1409);
    WritersRun run(1409, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer joins the first two paragraphs, types a word after the first one's last, forks that
// last word and moves the joined paragraph to the end, while the other, who has the join and the
// word, pastes two lines before that last word and forks across from the typed word to the end
// of the paragraph: the choice point follows the paste's second line to the end, though its take
// holds the joined text whole, which the move carried too.
TEST(SessionWritersProperty, AForkAcrossFromAPastesLineFollowsItWhereAMoveOfItsParagraphWent) {
    const std::vector<std::string> lines = {
        "A has peer id 596",
        "B has peer id 862",
        "A joins the block at 21 to the one before",
        "A types \" A001\" after S004",
        "A sends",
        "B pastes \"B002 B003 ¶ B004 \" before S004",
        "B receives batch 1 of 1",
        "B forks A001 to S007",
        "A forks S004",
        "A moves block 2 before block the end",
    };
    const clock::SeededIds ids(6521);
    WritersRun run(6521, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks the first three words of the last paragraph, undoes the fork and redoes it,
// while the other, unaware of all three, types after that paragraph's last word and forks across
// from the second paragraph to that word: the redone choice point goes into the fork across's
// take, ahead of the last word, as the plain fork's would, not after the choice point.
TEST(SessionWritersProperty, ARedoneForkOfAHeadGoesIntoAForkAcrossThatTookTheHeadUnaware) {
    const std::vector<std::string> lines = {
        "A has peer id 119",
        "B has peer id 380",
        "A forks S008 to S010",
        "B types \" B002\" after S011",
        "A undoes",
        "B forks S005 to S011",
        "A redoes",
    };
    const clock::SeededIds ids(7481);
    WritersRun run(7481, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer joins the second paragraph to the first and forks two words of what it joined,
// while the other, unaware, forks the first paragraph's second word: the choice point of the
// words joined goes back right before the rest of their paragraph, past the fork of the word and
// the tail that fork cut, though the first writer's Enter or paste carried the words before the
// fork on into a line of their own, or the other writer's Enter cut that tail in two.
TEST(SessionWritersProperty, AForkedHeadOfAJoinedParagraphStaysAfterATailCutUnawareOffTheTextBefore) {
    const std::vector<std::vector<std::string>> cases = {
        {"A joins the block at 21 to the one before", "A forks S005 to S006",
         "A presses Enter before S001", "B forks S002"},
        {"A joins the block at 21 to the one before", "A forks S005 to S006",
         "A presses Enter before S001", "B forks S002",
         "A pastes \"A001 A002 ¶ A003 \" before S003"},
        {"A joins the block at 21 to the one before", "A forks S005 to S006", "B forks S002",
         "B presses Enter before S003"},
    };
    for (const std::vector<std::string>& turns : cases) {
        std::vector<std::string> lines = {"A has peer id 205", "B has peer id 193"};
        lines.insert(lines.end(), turns.begin(), turns.end());
        const clock::SeededIds ids(19079);
        WritersRun run(19079, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// One writer types a word among a paragraph's last words and presses Enter at its start, while
// the other, unaware of both, presses Enter before those words and undoes it: the undo gives
// them back all at its cut, and the word stays between the two it was typed between rather than
// after all of them.
TEST(SessionWritersProperty, AWordTypedAmongATailAnUnseenUndoGaveBackStaysBetweenItsWordsPastAnEnter) {
    const std::vector<std::string> lines = {
        "A has peer id 115",
        "B has peer id 399",
        "A types \" A001\" after S010",
        "all sync, choosing 1",
        "A types \" A003\" after S009",
        "B presses Enter before S009",
        "B undoes",
        "A presses Enter before S008",
        "all sync, choosing 1 1+ 1 1+ 1 1 1+ 1 1",
    };
    const clock::SeededIds ids(8247);
    WritersRun run(8247, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before a paragraph's second word while the other, unaware, moves that
// paragraph to the top or to the end; the other then forks the word the Enter's line begins with,
// and the first writer, unaware of the fork, undoes the Enter: the rest of the line the undo gave
// back follows the choice point, though the paragraph's move left the line's place in the
// document's order elsewhere than right after it.
TEST(SessionWritersProperty, AForkedHeadOfAnUndoneEntersLineStaysAheadOfItsRestWhereverItsParagraphWasMoved) {
    for (const std::string move : {"B moves block 1 before block 0", "B moves block 1 before block the end"}) {
        const std::vector<std::string> lines = {
            "A has peer id 598",
            "B has peer id 262",
            "A presses Enter before S006",
            move,
            "all sync, choosing 1 1 1+ 1 1",
            "B forks S006",
            "A undoes",
            "all sync, choosing 1 1 1 1",
        };
        const clock::SeededIds ids(6979);
        WritersRun run(6979, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << move << ": " << fault->what << run.reproduction();
    }
}

// One writer pastes two lines into a paragraph and the other presses Enter in the second line,
// before the paragraph's own words; then the second undoes the Enter while the first, unaware,
// undoes the paste, which leaves the Enter's line apart, and forks its first word: the rest of
// the line that the undo gave back, which the paste's undo carried out of its deleted line,
// follows the choice point, whichever writer's edits arrive first.
TEST(SessionWritersProperty, AForkedHeadOfAnUndoneEntersLineStaysAheadOfItsRestCarriedOutOfAnUndonePaste) {
    for (const std::string first : {"A", "B"}) {
        const std::string second = first == "A" ? "B" : "A";
        const std::vector<std::string> lines = {
            "A has peer id 448",
            "B has peer id 782",
            "B pastes \"B001 B002 ¶ B003 \" before S006",
            "all sync",
            "A presses Enter before S006",
            "all sync",
            "A undoes",
            "B undoes",
            "B forks S006",
            first + " sends",
            second + " receives batch 1 of 1",
            second + " sends",
            first + " receives batch 1 of 1",
        };
        expect_replay_holds((first + " first").c_str(), 19219, 2, lines);
    }
}

// One writer forks a word of the second paragraph and pastes two lines before its last word,
// which the other has forked; the other moves the last paragraph up under the first, then undoes
// that move while the first, unaware, moves the first paragraph down above the pasted last line,
// carrying along the break the other's move had brought after it: the last paragraph goes back
// to the end parted from the line before it, and no empty paragraph is left at the top,
// whichever writer's edits arrive first.
TEST(SessionWritersProperty, AParagraphWhoseUndoneMoveLostItsBreakToACrossingMoveStaysApartAtTheEnd) {
    for (const std::string first : {"A", "B"}) {
        const std::string second = first == "A" ? "B" : "A";
        const std::vector<std::string> lines = {
            "A has peer id 305",
            "B has peer id 21",
            "A forks S006",
            "B forks S007",
            "A pastes \"A001 A002 ¶ A003 \" before S007",
            "all sync, choosing 1 1 1 1+ 1",
            "B moves block 9 before block 2",
            "all sync, choosing 1 1",
            "A types \"A005 \" before S009",
            "B undoes",
            "A moves block 0 before block 9",
            first + " sends",
            second + " receives batch 1 of 1",
            second + " sends",
            first + " receives batch 1 of 1",
        };
        expect_replay_holds((first + " first").c_str(), 2705, 2, lines);
    }
}

// Two writers' forks crossing the other's edits, in their shortest forms: every word shows once,
// in each writer's order.
TEST(SessionWritersProperty, ForksCrossingAnotherWritersEditsKeepEachWritersOrder) {
    const struct {
        const char* name;
        uint32_t seed;
        std::vector<std::string> lines;
    } cases[] = {
        // One writer forks across from the first paragraph's last word into the last paragraph
        // and undoes it; the other, having seen the undo, forks that word, which the first
        // writer's redo, unaware, takes again: the word's choice point goes into the take where
        // the word stood, not after the take's last line.
        {"a word forked that another writer's redo of a fork across takes again", 9500,
         {"A has peer id 45", "B has peer id 288", "A forks S004 to S009", "A undoes", "all sync",
          "B forks S004", "A redoes"}},
        // One writer moves the first paragraph below the second and forks across from its third
        // word into the last paragraph; the other, unaware, presses Enter before its last word,
        // then takes in the move alone: the line the Enter cut off goes into the take after the
        // fork's copy of the words before it, not ahead of the choice point.
        {"an Enter unaware of a fork across cut from the paragraph whose move it took in", 9693,
         {"A has peer id 813", "B has peer id 167", "B moves block 0 before block 4", "B sends",
          "A presses Enter before S004", "A receives batch 1 of 1", "B forks S003 to S009"}},
        // One writer moves the last paragraph to the top and forks a word in it; the other, having
        // seen both, forks across from that paragraph into the next one's first word, while the
        // first, unaware, moves that next paragraph to the end: the paragraph it carried it past
        // goes into the take after the lines that writer still saw before it, not right after the
        // take's first text.
        {"a paragraph a move carried a fork across's second text past", 769,
         {"A has peer id 813", "B has peer id 167", "B moves block 3 before block 0",
          "A forks S010", "B sends", "A receives batch 1 of 1", "A sends", "B receives batch 1 of 1",
          "B forks S009 to S001", "A moves block 4 before block the end"}},
        // One writer presses Enter before the last paragraph and forks its second word; the
        // other, unaware, forks its last word and then the one before, and takes in the Enter
        // alone, its repair having both choice points follow the Enter's line: they go on after
        // the first writer's choice point and the rest of the line it cut, not ahead of it.
        {"word forks that followed an Enter's line another writer then forked a word in", 12447,
         {"A has peer id 226", "B has peer id 481", "A presses Enter before S008", "A sends",
          "B forks S011", "B forks S010", "A forks S009", "B receives batch 1 of 1"}},
        // One writer pastes two lines before the last paragraph, forks across from the first
        // line into the second and forks the paragraph's second word; the other, unaware, forks
        // its last word and then the one before: though the fork across took the paragraph, left
        // holding the first line, into its take, both choice points follow the rest of the line
        // in the order of their cuts.
        {"two word forks following a line whose paragraph a fork across took", 12447,
         {"A has peer id 226", "B has peer id 481", "A pastes \"A001 A002 ¶ A003 \" before S008",
          "B forks S011", "A forks A001 to A003", "B forks S010", "A forks S009"}},
        // One writer forks the last paragraph's second word and, once synced, undoes it, then
        // types after the paragraph's third word; the other, unaware of the undo, forks across
        // from the paragraph's start to that third word: the last word, given back after what
        // was typed, goes on after the choice point, as the fork across left it, not into the
        // take ahead of the third word.
        {"a word an undone fork gives back past what a fork across took of its line", 18233,
         {"A has peer id 846", "B has peer id 77", "A forks S009", "all sync", "A undoes",
          "B forks S008 to S010", "A types \" A004\" after S010"}},
        // One writer moves the last paragraph to the top and forks across it and the next one,
        // whole; the other, unaware, pastes two lines into it and moves the paste's second line to
        // the top: that line goes into the take before the paragraph it was moved ahead of, not
        // after the choice point, where it ran on from the take's last line.
        {"a pasted line moved, unaware of a fork across, ahead of a paragraph it took whole", 4711,
         {"A has peer id 806", "B has peer id 86", "B moves block 4 before block 0",
          "A pastes \"A001 A002 ¶ A003 \" before S010", "A moves block 5 before block 0",
          "B forks S008 to S004"}},
        // So too when the fork across cut its first paragraph after a word typed at its start.
        {"a pasted line moved, unaware of a fork across, ahead of a paragraph it took the end of",
         4711,
         {"A has peer id 806", "B has peer id 86", "B moves block 4 before block 0",
          "B types \"B002 \" before S008", "A pastes \"A001 A002 ¶ A003 \" before S010",
          "A moves block 5 before block 0", "B forks S008 to S004"}},
        // One writer forks across the first two paragraphs whole; the other, unaware, presses
        // Enter before the second one's last word and moves the first paragraph below the second,
        // then the second's new line to the top: that line goes into the take right before the
        // paragraph it was moved ahead of, as its writer saw the take's paragraphs, not between
        // the first paragraph and its break, where the first ran into it.
        {"a line moved, unaware of a fork across, ahead of paragraphs its writer reordered", 10951,
         {"A has peer id 949", "B has peer id 829", "A presses Enter before S007",
          "B forks S001 to S007", "A moves block 0 before block 3",
          "A moves block 3 before block 0"}},
        // One writer moves the first paragraph below the second; the other, having seen it,
        // presses Enter in the last paragraph and moves the first one in between its two lines;
        // the first writer, having seen that too, undoes its move and forks that paragraph whole
        // while the other types elsewhere, unaware: the choice point stays at the top, where the
        // undo put the paragraph, not where the move both had seen put it.
        {"a paragraph forked whole after an undo carried it back past a move its writer saw",
         13460,
         {"A has peer id 71", "B has peer id 218", "A moves block 0 before block 4", "all sync",
          "B presses Enter before S009", "B moves block 2 before block 6", "all sync", "A undoes",
          "B types \" B002\" after S005", "A forks S001 to S004"}},
        // One writer pastes two lines; the other forks across from the second line's first word
        // into the last paragraph and undoes it, while the first, unaware, forks across from the
        // paragraph before, taking that line whole; the second then forks the word, unaware of
        // that: its choice point goes into that take where the word stood, though a repair put
        // the line back there against the undo, so that switching the take shows the word once.
        {"a word forked in a line a fork across took whole against an undo", 2506,
         {"A has peer id 162", "B has peer id 536", "B pastes \"B001 B002 ¶ B003 \" before S007",
          "all sync, choosing 1", "A forks B003 to S008", "A undoes", "B forks S005 to S010",
          "A forks B003", "all sync, choosing 2 1+ 1+ 1", "A switches the take at 39 by -1"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, 2, c.lines);
}

// Two forks across, unaware of each other, cross: each took a paragraph whole that the other took
// too, and a head from the first text and the last one. The fork that cut its first head nearer
// the start holds the other's choice point in its take, right after that head, and the other's
// take holds what both took whole, so the first text reads on in order whichever cut is first
// in the last text. A text the inner fork's writer had cut beside its last head, which the
// crossing fork never saw, follows the inner choice point into the outer take. A fork whose
// stretch lies inside the other's, cut from a text that other writer's Enter emptied in the
// change of its fork, stays where it is, and so does one whose whole stretch but its head the
// crossing fork took, up to a text it took whole: its writer's undo puts back once what it took.
// Nor do they nest when the crossing fork took a paragraph whole before the first one both took,
// which the other writer had moved past its last text: the first text's head stays first.
TEST(SessionWritersProperty, CrossingForksAcrossNestInTheOneThatStartsFirst) {
    const struct {
        const char* name;
        uint32_t seed;
        size_t writers;
        std::vector<std::string> lines;
    } cases[] = {
        {"the fork that starts first ends first", 8846, 2,
         {"A has peer id 953", "B has peer id 227", "A forks S003 to S010",
          "B forks S002 to S009"}},
        {"the fork that starts second takes its last text whole", 8846, 3,
         {"A has peer id 953", "B has peer id 227", "C has peer id 388",
          "C types \"C001 \" before S001", "C types \" C002\" after S005",
          "C pastes \"C003 C004 ¶ C005 \" before S004",
          "all sync, choosing 3 1 1 2+ 1+ 3+ 1+ 1+ 3 1+ 2 1 2 1",
          "A joins the block at 63 to the one before", "A forks C004 to S011",
          "B forks C003 to S009",
          "all sync, choosing 1 1+ 1+ 1+ 1+ 1+ 1 1+ 2 1 2 1 2+ 1 1 1 1"}},
        {"both take the first text whole, one up to a line its writer pasted", 4372, 2,
         {"A has peer id 170", "B has peer id 673", "A forks S001 to S009",
          "B pastes \"B005 B006 ¶ B007 \" before S003", "B forks S001 to B007",
          "all sync, choosing 1 2 1+ 1 1 2 1 2+ 1+ 2 1+ 1 1 1"}},
        // One fork took the first text whole, the other, unaware, cut its tail off after a word
        // its writer typed there: the second's choice point goes into the first's take after
        // that text, and the first's head of the next text into the second's take.
        {"one takes the first text whole, the other cuts its tail", 6581, 2,
         {"A has peer id 93", "B has peer id 819", "A pastes \"A001 A002 ¶ A003 \" before S007",
          "B forks S001 to S006", "A types \"A004 \" before S001",
          "A joins the block at 26 to the one before", "A forks S001 to A001",
          "all sync, choosing 1", "A switches the take at 19 by -1"}},
        {"one inside the other's stretch, cut from a text the other's Enter emptied", 876, 2,
         {"A has peer id 426", "B has peer id 963", "B types \"B001 \" before S010",
          "A presses Enter before S008", "A forks S006 to S010",
          "B pastes \"B002 B003 ¶ B004 \" before B001", "B forks S008 to S010"}},
        {"the crossing fork takes its last text whole, and the inner one is undone", 11885, 3,
         {"A has peer id 287", "B has peer id 809", "C has peer id 264",
          "A pastes \"A001 A002 ¶ A003 \" before S010", "all sync, choosing 1 2 1 1",
          "A forks S003 to A002", "C forks S002 to S011",
          "all sync, choosing 1 1 2+ 2+ 2 1 2+ 1 1+ 1+ 1 1 1 2 1 1 1 1 1 1 1 1 1", "A undoes",
          "C switches the take at 5 by -1"}},
        {"the crossing fork takes whole a paragraph the other moved away", 14010, 2,
         {"A has peer id 781", "B has peer id 955", "B joins the block at 21 to the one before",
          "B moves block 1 before block the end", "B forks S011 to S004",
          "A forks S003 to S009"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, c.writers, c.lines);
}

// A writer forks across paragraphs and shows the take of copies; another, unaware, carries words
// of the take the fork moved them into out of the choice point: their copies go from the take
// shown, so they show once.
TEST(SessionWritersProperty, WhatAWriterCarriesOutOfAForkAcrossUnawareLeavesItsOtherTake) {
    const struct {
        const char* name;
        uint32_t seed;
        size_t writers;
        std::vector<std::string> lines;
    } cases[] = {
        {"a fork across around it takes a pasted line the fork took whole", 17672, 2,
         {"A has peer id 447", "B has peer id 554", "B pastes \"B001 B002 ¶ B003 \" before S010",
          "B pastes \"B004 B005 ¶ B006 \" before S005", "B types \" B007\" after S010",
          "all sync, choosing 1 1", "B forks S002 to S005", "A types \" A004\" after B007",
          "A presses Enter before B001", "A comments on B002", "B switches the take at 5 by 1",
          "A joins the block at 32 to the one before", "A forks S001 to B003"}},
        {"a block move takes a pasted line cut off a paragraph the fork took whole", 12723, 3,
         {"A has peer id 670", "B has peer id 301", "C has peer id 272",
          "A joins the block at 21 to the one before", "all sync, choosing 1 1",
          "B types \" B001\" after S007", "A presses Enter before S009",
          "A presses Enter before S008", "A pastes \"A002 A003 ¶ A004 \" before S011",
          "C moves block 2 before block 1", "B sends", "C receives batch 1 of 1",
          "A moves block 9 before block 2", "C forks S008 to B001",
          "C switches the take at 0 by -1"}},
        // The fork took whole the line of another writer's paste that carried the words on, and
        // the block move's line, cut off the words as they were before that paste, keeps them.
        {"a block move takes a line cut off words the line the fork took holds too", 12723, 3,
         {"A has peer id 670", "B has peer id 301", "C has peer id 272",
          "A joins the block at 21 to the one before", "all sync, choosing 1 1",
          "B types \" B001\" after S007", "A presses Enter before S009",
          "A presses Enter before S008", "A pastes \"A002 A003 ¶ A004 \" before S011",
          "C moves block 2 before block 1", "B pastes \"B002 B003 ¶ B004 \" before S009",
          "C sends", "B sends", "C receives batch 1 of 1", "A moves block 9 before block 2",
          "C forks S008 to B001", "C switches the take at 0 by -1",
          "all sync, choosing 3 2 1 1 3 1 1 1 1 1 2 1+ 1 1 1+ 1+ 1 2 1+ 1 1+ 1 1 2 1"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, c.writers, c.lines);
}

// Both writers fork the same word, unaware of each other, one after typing a word into the rest
// of its paragraph: the other's tail, which took fewer characters, keeps the copies, and the word
// typed goes into it too, between the words it was typed between, not ahead of the choice point.
TEST(SessionWritersProperty, AWordTypedIntoTheTailOfAForkThatLosesToAForkOfTheSameWordStaysInPlace) {
    for (const char* typed_before : {"S002", "S003", "S004"}) {
        SCOPED_TRACE(fmt::format("typed before {}", typed_before));
        const std::vector<std::string> lines = {
            "A has peer id 566",
            "B has peer id 149",
            "A types \" A002\" after S001",
            "all sync, choosing 1+ 1 1",
            "B forks A002",
            fmt::format("A types \"A003 \" before {}", typed_before),
            "A forks A002",
        };
        const clock::SeededIds ids(18036);
        WritersRun run(18036, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// Two writers cut the rest of a paragraph off at one word, unaware of each other, and the cut
// that took fewer characters keeps the copies. A word the other writer typed into that stretch
// with its own fork goes along into them, between the words it was typed between. A word typed
// in the stretch before a cut that later typing in the losing text follows stays with that
// typing, in its writer's order, ahead of the choice point.
TEST(SessionWritersProperty, TypingAmidAStretchTwoWritersCutAtOneWordKeepsItsWritersOrder) {
    struct Case {
        const char* name;
        uint32_t seed;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> typed_with_a_fork = {
        "A has peer id 472", "B has peer id 100", "A types \" A001\" after S001",
        "A types \" A002\" after S001", "all sync, choosing 1 1", "A types \"A003 \" before A001",
        "A forks A002"};
    const auto then = [](std::vector<std::string> lines, const char* line) {
        lines.emplace_back(line);
        return lines;
    };
    const std::vector<std::string> typed_before_an_enter = {
        "A has peer id 508", "B has peer id 451", "A types \" A002\" after S002", "B forks S002",
        "A presses Enter before S002"};
    const std::vector<Case> cases = {
        {"the fork loses to a paste", 1427,
         then(typed_with_a_fork, "B pastes \"B001 B002 ¶ B003 \" before A002")},
        {"the fork loses to an Enter", 1427, then(typed_with_a_fork, "B presses Enter before A002")},
        {"the Enter loses to a fork, and a word is typed into its line", 10348,
         then(typed_before_an_enter, "A types \"A003 \" before S004")},
        {"the Enter loses to a fork, and lines are pasted into its line", 10348,
         then(typed_before_an_enter, "A pastes \"A003 A004 ¶ A005 \" before S004")},
        {"the fork loses to an Enter, and a word is typed into its line", 10348,
         {"A has peer id 508", "B has peer id 451", "B types \" B001\" after S002", "B forks S002",
          "A presses Enter before S002", "B types \"B002 \" before S004"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, 2, c.lines);
}

// One writer pastes two lines at the start of a paragraph and forks the first word pasted; the
// other, unaware of both, forks across from the paragraph before into that paragraph's second
// word. The fork across carries the pasted words into its take ahead of its copies, and the word
// fork's choice point goes there too, before the word pasted after it, whichever fork came first.
TEST(SessionWritersProperty, AWordForkedAtAPastedLinesStartGoesIntoAForkAcrossTheLine) {
    const std::vector<std::string> pasted = {"A has peer id 566", "B has peer id 149",
                                             "B pastes \"B001 B002 ¶ B003 \" before S008"};
    const auto then = [](std::vector<std::string> lines, std::initializer_list<const char*> more) {
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"the fork across first", then(pasted, {"A forks S005 to S009", "B forks B001"})},
        {"the word fork first", then(pasted, {"B forks B001", "A forks S005 to S009"})},
    };
    for (const auto& [name, lines] : cases) {
        SCOPED_TRACE(name);
        const clock::SeededIds ids(18036);
        WritersRun run(18036, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// One writer forks a paragraph's first word; the other, unaware, forks that word and the next,
// undoes it, cuts the paragraph off before the word again with an Enter or a paste and undoes
// that too. What the second undo gives back stands for words the first undo gave back, and so
// for the paragraph's own: the next word stays after the choice point, not inside its take. A
// word given back twice so after the forked word's own undone fork is the rest of the paragraph,
// and goes with the line another writer, unaware of the undos, cut off before it.
TEST(SessionWritersProperty, WordsGivenBackTwiceAfterAForkedWordStayOutOfItsTake) {
    struct Case {
        const char* name;
        uint32_t seed;
        size_t writers;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> undone_fork = {"A has peer id 763", "B has peer id 159",
                                                  "B forks S008", "A forks S008 to S009",
                                                  "A undoes"};
    const auto then = [](std::vector<std::string> lines, const char* cut) {
        lines.insert(lines.end(), {cut, "A undoes"});
        return lines;
    };
    const std::vector<Case> cases = {
        {"an undone Enter", 11426, 2, then(undone_fork, "A presses Enter before S008")},
        {"an undone paste", 11426, 2,
         then(undone_fork, "A pastes \"A001 A002 ¶ A003 \" before S008")},
        {"the forked word's own fork undone, and an Enter before them", 158, 3,
         {"A has peer id 409", "B has peer id 715", "C has peer id 34", "C forks S004",
          "all sync, choosing 1 1", "C undoes", "C presses Enter before S004", "C undoes",
          "B presses Enter before S002"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, c.writers, c.lines);
}

// One writer forks a word and pastes two lines before the word after it, carrying that word on
// into the paste's second line, which it moves to the top; the other, unaware of all three,
// presses Enter before the same word and undoes it. The Enter's tail keeps the word against the
// fork's, which took more, and the undo gives it back: the fork's repair carries it on to where
// the paste took the fork's copy, into the line moved up, not back to the fork's own text. A word
// a third writer typed right after it, unaware of all of them, follows it there.
TEST(SessionWritersProperty, WordsAnUndoneTailGivesBackGoWhereALaterMoveCarriedTheRivalTailsCopy) {
    struct Case {
        const char* name;
        uint32_t seed;
        size_t writers;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"the paste's second line moved to the top", 16469, 2,
         {"A has peer id 198", "B has peer id 241", "B forks S010",
          "B pastes \"B005 B006 ¶ B007 \" before S011", "A presses Enter before S011",
          "B moves block 8 before block 0", "A undoes"}},
        {"under a fork across above it", 16469, 2,
         {"A has peer id 198", "B has peer id 241", "B forks S001 to S007", "B forks S010",
          "B pastes \"B005 B006 ¶ B007 \" before S011", "A presses Enter before S011",
          "B moves block 6 before block 0", "A undoes"}},
        {"a word typed right after the word given back follows it", 9082, 3,
         {"A has peer id 870", "B has peer id 653", "C has peer id 962",
          "C types \"C001 \" before S001", "A types \" A001\" after S003",
          "C presses Enter before C001", "B pastes \"B004 B005 ¶ B006 \" before S003",
          "C forks S002", "A comments on S003", "B undoes"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, c.writers, c.lines);
}

// One writer presses Enter before the last word of the first paragraph while the other types a
// word into it; once both have synced, the other forks a word and then the word it typed, each
// fork cutting the rest of the line off into a text of its own, and types after that last word.
// The first writer's undo of its Enter gives the last word back after the rest of the line,
// where the second fork carried it, not to the end of the text the first fork cut.
TEST(SessionWritersProperty, AnUndoneEntersTailFollowsTheLineTwoForksCutOnInTurn) {
    const std::vector<std::string> lines = {
        "A has peer id 146",
        "B has peer id 685",
        "B presses Enter before S004",
        "A types \" A002\" after S002",
        "all sync",
        "A forks S002",
        "A forks A002",
        "all sync",
        "A types \" A003\" after S004",
        "B undoes",
    };
    const clock::SeededIds ids(7211);
    WritersRun run(7211, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines into the second paragraph and types after the second; once synced,
// it pastes two more lines before that one and presses Enter inside it, while the other, unaware,
// presses Enter before the paragraph's second word. The other's undo of its Enter, unseen by the
// first writer's fork of that word, keeps the word ahead of the word after it.
TEST(SessionWritersProperty, AnUndoneEntersTailStaysInOrderThoughARivalsCopyWasCutOnSince) {
    const std::vector<std::string> lines = {
        "A has peer id 219",
        "B has peer id 356",
        "A pastes \"A001 A002 ¶ A003 \" before S006",
        "A types \" A004\" after A003",
        "all sync, choosing 1 1",
        "A pastes \"A005 A006 ¶ A007 \" before A003",
        "A presses Enter before A004",
        "B presses Enter before S006",
        "A moves block 2 before block 0",
        "all sync, choosing 2 1 1 1+ 1+ 1 1",
        "B undoes",
        "A forks S006",
    };
    const clock::SeededIds ids(5571);
    WritersRun run(5571, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before the last paragraph's third word, the other forks the last word
// in the line it cut off; once synced, the first undoes its Enter while the second, unaware,
// presses Enter elsewhere and moves the line up. The move keeps the line against the undo's
// delete, and the words the undo gave back go into it there, ahead of the choice point, though
// the fork had taken the last of them.
TEST(SessionWritersProperty, AnUndoneEntersLineMovedUpTakesBackTheWordsItsForkLeft) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
    } cases[] = {
        {"an Enter before the paragraph above, the line moved above that",
         {"B presses Enter before S005", "B moves block 8 before block 2"}},
        // The second writer's Enter cut the paragraph the undo gave the words back to, and its
        // repair carried them on into its own line.
        {"an Enter in the paragraph the words went back to, the line moved above it",
         {"B presses Enter before S009", "B moves block 8 before block 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {
            "A has peer id 106", "B has peer id 491", "A presses Enter before S010", "all sync",
            "B forks S011",      "all sync",          "A undoes",
        };
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const clock::SeededIds ids(19156);
        WritersRun run(19156, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// One writer forks the first word while the other, unaware, presses Enter before it; once
// synced, the second undoes its Enter while the first, unaware, moves the line the Enter cut off
// up above the choice point. The words the undo gave back follow the line there, though the fork
// had taken the first of them.
TEST(SessionWritersProperty, AnUndoneEntersLineMovedUpAboveAForkOfItsFirstWordTakesTheRest) {
    const std::vector<std::string> lines = {
        "A has peer id 16",
        "B has peer id 599",
        "A forks S001",
        "B presses Enter before S001",
        "all sync",
        "B undoes",
        "A moves block 3 before block 0",
    };
    const clock::SeededIds ids(15695);
    WritersRun run(15695, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before the last word of the third paragraph and pastes two lines into
// it; a second, unaware, forks that paragraph whole and shows the copy; a third, unaware of both,
// pastes two lines before its first word and then gets the first writer's edits, whose repair has
// the first writer's pasted line follow the third's second line. Synced, that line goes with the
// paragraph into the take the fork left it in, ahead of the line the Enter cut off, and is no
// second copy of its word outside the choice point.
TEST(SessionWritersProperty, APastedLineFollowsATextForkedWholeIntoItsTakeBehindAnUnseenPaste) {
    const std::vector<std::string> lines = {
        "A has peer id 686",
        "B has peer id 412",
        "C has peer id 418",
        "B presses Enter before S011",
        "C forks S008 to S011",
        "C switches the take at 39 by 1",
        "B pastes \"B002 B003 ¶ B004 \" before S010",
        "B sends",
        "A pastes \"A001 A002 ¶ A003 \" before S008",
        "A receives batch 1 of 1",
    };
    const clock::SeededIds ids(9597);
    WritersRun run(9597, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before the last word of the third paragraph and then pastes two lines
// before its second word; the other, unaware, pastes two lines before that last word and undoes
// the paste. The last word the undo gives back goes to the end of the first writer's second line,
// which took the rest of the paragraph, not after that writer's first line.
TEST(SessionWritersProperty, AWordAnUndonePasteGivesBackFollowsTheTailAnotherPasteCutBeforeIt) {
    const std::vector<std::string> lines = {
        "A has peer id 563",
        "B has peer id 285",
        "B presses Enter before S011",
        "A pastes \"A004 A005 ¶ A006 \" before S011",
        "B pastes \"B004 B005 ¶ B006 \" before S009",
        "A undoes",
    };
    const clock::SeededIds ids(2487);
    WritersRun run(2487, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks a word and undoes the fork, while the other, unaware of the undo, forks across
// the paragraph that holds the choice point; the first then forks across the words its undo gave
// back. The undo deleted the takes' texts whole: the copy of that choice point in the other fork's
// other take loses its copies of the word, which shows once whichever take is in use.
TEST(SessionWritersProperty, AWordWhoseForksUndoDeletedItsTakesGoesFromAForkAcrossOtherTake) {
    const std::vector<std::string> lines = {
        "A has peer id 965",
        "B has peer id 35",
        "A forks S002",
        "all sync, choosing 1 1",
        "A undoes",
        "B types \"B001 \" before S001",
        "B forks S001 to S004",
        "A forks S002 to S004",
        "all sync, choosing 1 2+ 2 1 1+ 1 1",
        "A switches the take at 10 by -1",
    };
    const clock::SeededIds ids(5440);
    WritersRun run(5440, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks the first paragraph's last word and moves a paragraph up right after it, while
// the other, unaware, forks across from that paragraph into the next: the paragraph moved in goes
// into the take after the word's choice point, where its writer put it, not before it.
TEST(SessionWritersProperty, AParagraphMovedInAfterAForkedLastWordStaysAfterItInAForkAcross) {
    const std::vector<std::string> lines = {
        "A has peer id 739",
        "B has peer id 247",
        "A types \"A001 \" before S007",
        "A forks S009",
        "all sync, choosing 1",
        "B types \"B001 \" before A001",
        "B joins the block at 47 to the one before",
        "B presses Enter before S010",
        "all sync, choosing 1 1+ 1+ 1",
        "B forks S004",
        "B moves block 8 before block 5",
        "A forks S003 to B001",
    };
    const clock::SeededIds ids(5828);
    WritersRun run(5828, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines before the first paragraph's last word while another, unaware,
// presses Enter before the word before it and undoes that; having all, that writer forks from
// that word into the paste's first line, and a third, unaware of the fork, types in the forked
// words: the paste's second line stays after the rest of its first line, past the choice point,
// and out of the take.
TEST(SessionWritersProperty, APastesSecondLineStaysAfterItsFirstLinePastAForkOfItsHead) {
    const std::vector<std::string> lines = {
        "A has peer id 34",
        "B has peer id 572",
        "C has peer id 501",
        "B pastes \"B001 B002 ¶ B003 \" before S004",
        "C presses Enter before S003",
        "C undoes",
        "all sync, choosing 1 1",
        "C forks S003 to B001",
        "A types \"A003 \" before B001",
    };
    const clock::SeededIds ids(12097);
    WritersRun run(12097, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before the first word, pastes two lines before the third and sends,
// then puts emphasis on the third word in the paste's second line; the other, unaware, presses
// Enter before that word, and its copy keeps the word. The emphasis arrives after the paste, once
// the other writer's peer had deleted the paste's copy of the word: it still shows on the copy
// that stays.
TEST(SessionWritersProperty, AMarkOnALosingCopyOfAnEntersCopyArrivingLateShowsOnTheCopyThatStays) {
    const std::vector<std::string> lines = {
        "A has peer id 205",
        "B has peer id 193",
        "A presses Enter before S001",
        "A pastes \"A001 A002 ¶ A003 \" before S003",
        "B presses Enter before S003",
        "A sends",
        "A puts emphasis on S003",
        "B receives batch 1 of 1 (it comes again later)",
    };
    const clock::SeededIds ids(19079);
    WritersRun run(19079, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before a paragraph's third word and undoes it, while the other, who saw
// the Enter only, pastes two lines before the paragraph's first word and forks the word the
// Enter's line begins with: the paste carried the rest of the line the undo gave back into its
// second line, and that rest follows the choice point there.
TEST(SessionWritersProperty, TheRestOfAnUndoneEntersLineAPasteCarriedOnFollowsAForkOfItsFirstWord) {
    const std::vector<std::string> lines = {
        "A has peer id 97",
        "B has peer id 987",
        "B presses Enter before S010",
        "all sync, choosing 1+ 1",
        "A pastes \"A001 A002 ¶ A003 \" before S008",
        "B undoes",
        "A forks S010",
        "all sync, choosing 1+ 1 1 1+ 1+ 1 1 1+ 1 1",
    };
    const clock::SeededIds ids(2701);
    WritersRun run(2701, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before a paragraph's last word and undoes it, while the other, unaware
// of the undo, types in the next paragraph and moves the Enter's line to the end; the first writer
// then redoes the Enter. The move kept the line's node against the undo's delete, so the redo
// moves it back rather than making it; the word stays where the undo's repair carried it, after
// the paragraph the other writer put the line behind, as when the redo makes the line anew, and
// shows once.
TEST(SessionWritersProperty, ARedoneEntersLineThatAnUnseenMoveKeptTakesItsWordOnce) {
    const std::vector<std::string> lines = {
        "A has peer id 526",
        "B has peer id 230",
        "A presses Enter before S007",
        "all sync, choosing 1+ 1",
        "B types \" B001\" after S010",
        "A undoes",
        "B moves block 3 before block the end",
        "all sync, choosing 1 1 1 1+ 1+ 1",
        "A redoes",
        "all sync, choosing 1+ 1 1",
    };
    const clock::SeededIds ids(19732);
    WritersRun run(19732, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines before the first paragraph's second word; unaware, another presses
// Enter before its last word and undoes it; unaware of both, the first presses Enter at the
// paragraph's start. The last word given back goes on after the words the paste took with it,
// not to the end of the line the Enter cut, which had lost them before.
TEST(SessionWritersProperty, AWordAnUndoneEnterGivesBackStaysWithTheTailThatTookItsLine) {
    const std::vector<std::string> lines = {
        "A has peer id 677",
        "B has peer id 265",
        "C has peer id 969",
        "C pastes \"C002 C003 ¶ C004 \" before S002",
        "B presses Enter before S004",
        "B undoes",
        "C presses Enter before S001",
    };
    const clock::SeededIds ids(11810);
    WritersRun run(11810, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks two paragraphs and pastes two lines before a word of the second while the
// other types a word after it; once synced, the first forks that word and pastes two more lines
// before its own second line, and the other forks its word and undoes the fork. The forked word
// stays ahead of the words after it, not at the end of the first writer's last line.
TEST(SessionWritersProperty, AWordForkedBeforeAnotherWritersUndoneForkStaysAheadOfTheRest) {
    const std::vector<std::string> lines = {
        "A has peer id 911",
        "B has peer id 435",
        "A forks S005 to S008",
        "A pastes \"A001 A002 ¶ A003 \" before S009",
        "B types \"B001 \" before S010",
        "all sync, choosing 1",
        "A forks S009",
        "A pastes \"A005 A006 ¶ A007 \" before A003",
        "B forks B001",
        "B undoes",
    };
    const clock::SeededIds ids(12389);
    WritersRun run(12389, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer moves the third paragraph to the top while the other, unaware, forks its third word,
// presses Enter before its first and forks that first word in the new line. The new line, with
// the choice point and the words after it, stays ahead of the third word's choice point where the
// paragraph went, as the second writer left them.
TEST(SessionWritersProperty, AForkInAnEntersLineStaysAheadOfAnEarlierForkWhereTheirParagraphMoved) {
    const std::vector<std::string> lines = {
        "A has peer id 687",
        "B has peer id 726",
        "A moves block 4 before block 0",
        "B forks S010",
        "B presses Enter before S008",
        "B forks S008",
    };
    const clock::SeededIds ids(7230);
    WritersRun run(7230, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer types a word at the end of a paragraph while the other, unaware, pastes two lines
// before its last word; once both have both, the first pastes two lines into the paste's first
// line and the other, unaware, undoes its paste. The word the paste's repair had carried into its
// second line comes back with the tail, and follows it into the first writer's pasted second line.
TEST(SessionWritersProperty, AWordAnUndonePastesRepairCarriedFollowsItsTailIntoAnotherPaste) {
    const std::vector<std::string> lines = {
        "A has peer id 941",
        "B has peer id 109",
        "A types \" A001\" after S007",
        "B pastes \"B002 B003 ¶ B004 \" before S007",
        "all sync, choosing 1 1 1 1+ 1 1 1+ 1",
        "A pastes \"A003 A004 ¶ A005 \" before B003",
        "B undoes",
    };
    const clock::SeededIds ids(18813);
    WritersRun run(18813, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines before the third word of the last paragraph and undoes the paste;
// the other, unaware of the undo, joins that paragraph to the one before and, in one go, moves the
// paste's second line up top and the joined paragraph in behind it. The words the undo gives back
// follow that second line up, where the other writer saw them, though one change moved both.
TEST(SessionWritersProperty, WordsAnUndonePasteGivesBackFollowItsLineMovedUpAheadOfItsSource) {
    const std::vector<std::string> lines = {
        "A has peer id 864",
        "B has peer id 94",
        "A types \" A001\" after S001",
        "B presses Enter before S001",
        "A pastes \"A002 A003 ¶ A004 \" before S010",
        "B moves block 2 before block the end",
        "all sync, choosing 2 1+ 1 1",
        "B undoes",
        "A undoes",
        "B joins the block at 44 to the one before",
        "B moves block 7 before block 1",
        "B moves block 6 before block 3",
    };
    const clock::SeededIds ids(19411);
    WritersRun run(19411, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer forks a word and undoes the fork while the other, unaware, types a word after it;
// once both have both, the other forks the paragraph's last word and pastes two lines before its
// typed word, while the first, unaware, redoes the fork. The redo took again what the undo gave
// back of the typed word with the fork's own words: it raced the paste as the fork did, and its
// choice point and tail stay ahead of the paste's second line. And the same where the other had
// not seen the undo.
TEST(SessionWritersProperty, ARedoneForkStaysAheadOfTheSecondLineOfAPasteThatRacedIt) {
    const std::vector<std::string> aware = {
        "A has peer id 665",
        "B has peer id 893",
        "B types \"B001 \" before S007",
        "A forks S006",
        "A undoes",
        "all sync, choosing 1",
        "B forks S007",
        "B pastes \"B002 B003 ¶ B004 \" before B001",
        "A redoes",
    };
    std::vector<std::string> unaware = aware;
    std::erase(unaware, std::string("all sync, choosing 1"));
    for (const auto& lines : {aware, unaware}) {
        const clock::SeededIds ids(10298);
        WritersRun run(10298, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// Three writers, unaware of each other: one forks across from the first paragraph's third word to
// the last one's third, another forks the last paragraph's second word and undoes it, and the
// third forks that paragraph's first word. The fork across took all of the paragraph before the
// words the undo gave back, so they stand at the start of what is left of it; that is no start
// of the first word the third writer forked, and they stay after its choice point, not in its
// take ahead of the word.
TEST(SessionWritersProperty, WordsGivenBackAfterAForkedWordStayOutOfItsTakePastAForkAcross) {
    const std::vector<std::string> lines = {
        "A has peer id 202",
        "B has peer id 777",
        "C has peer id 299",
        "B forks S003 to S010",
        "C forks S009",
        "C undoes",
        "A forks S008",
        "all sync, choosing 1 1 1 1 1+ 2 1+ 1 1 1 2 1 1 1 2 1 2 1 2+ 2+ 1 1",
    };
    const clock::SeededIds ids(3753);
    WritersRun run(3753, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines into a paragraph and types a word before the paste's tail, while
// the other, having seen the paste but not the word, types elsewhere and pastes two lines before
// the same tail: the first writer's undo takes back its own word, not the other's pasted one.
// That other word, typed into a text unaware of the paste, makes the import tell the pasted
// nodes as made anew, whose whole content no undo may pass over as though nothing changed.
TEST(SessionWritersProperty, AnUndoOfAWordTypedBeforeATailAnotherWritersPasteMovedTakesThatWord) {
    for (const char* typed_before : {"S009", "S002"}) {
        SCOPED_TRACE(fmt::format("the other typed before {}", typed_before));
        const std::vector<std::string> lines = {
            "A has peer id 719",
            "B has peer id 103",
            "A pastes \"A001 A002 ¶ A003 \" before S007",
            fmt::format("B types \"B003 \" before {}", typed_before),
            "A sends",
            "A types \"A004 \" before S007",
            "B receives batch 1 of 1",
            "B pastes \"B004 B005 ¶ B006 \" before S007",
            "all sync, choosing 1 1 1 1 1",
            "A undoes",
        };
        const clock::SeededIds ids(15397);
        WritersRun run(15397, Mix{2, every_kind, true});
        if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
    }
}

// One writer moves the last paragraph up to the top while another, unaware, pastes two lines
// before its second word and two before its third, and a third, unaware of both, forks its last
// word: the choice point, which the pastes' writer placed after the second paste's line before
// the move arrived, follows that line up with the paragraph rather than staying at the bottom.
TEST(SessionWritersProperty, AWordForkedAfterTwoPastesFollowsTheirLineUpWithAParagraphMovedAboveAll) {
    const std::vector<std::string> lines = {
        "A has peer id 339",
        "B has peer id 125",
        "C has peer id 7",
        "C moves block 4 before block 0",
        "A pastes \"A001 A002 ¶ A003 \" before S009",
        "A pastes \"A004 A005 ¶ A006 \" before S010",
        "B forks S011",
        "all sync, choosing 1+ 1 1 2 1+ 1 2 1+ 1 2 1 2+ 2 1 1 1",
    };
    const clock::SeededIds ids(8937);
    WritersRun run(8937, Mix{3, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer types a word after another's, sends it and types a second word at the same place,
// ahead of the first, while the other, unaware of both, presses Enter before that word and then
// receives the first: the two repairs of the Enter, the mover's and the typist's, each copy the
// second word, and the one unaware of the other's copy of the first puts it before that copy still.
TEST(SessionWritersProperty, DISABLED_AWordTypedAheadOfAnotherStaysAheadOfItWhenTwoRepairsOfAnEnterCopyIt) {
    const std::vector<std::string> lines = {
        "A has peer id 300",
        "B has peer id 100",
        "B types \" B001\" after S010",
        "B sends",
        "A presses Enter before S010",
        "B types \" B002\" after S010",
        "A receives batch 1 of 1",
    };
    const clock::SeededIds ids(1564);
    WritersRun run(1564, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer moves a paragraph away and undoes it, then forks a word in it, while the other,
// unaware of the move and its undo, moves that paragraph too: the put-back paragraph follows the
// other's move, and the fork's choice point and the rest of the paragraph go along with it, not
// where the paragraph lay before.
TEST(SessionWritersProperty, AForkAfterAnUndoneMoveFollowsItsParagraphWhereAnUnawareMovePutIt) {
    const std::vector<std::string> lines = {
        "A has peer id 780",
        "B has peer id 89",
        "A pastes \"A001 A002 ¶ A003 \" before S007",
        "A moves block 2 before block 5",
        "A undoes",
        "B moves block 1 before block 0",
        "A forks S006",
    };
    const clock::SeededIds ids(2815);
    WritersRun run(2815, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before another's word and then pastes two lines before the word ahead
// of that Enter's cut, while the other, unaware of both, types after its word: the typing goes
// after that word in the Enter's line, not to the end of what the paste cut off, which only
// reaches the typing since the Enter took the word between.
TEST(SessionWritersProperty, AWordTypedAfterOneAnEnterCutOffStaysAfterItPastALaterPastesTail) {
    const std::vector<std::string> lines = {
        "A has peer id 71",
        "B has peer id 108",
        "B types \"B002 \" before S010",
        "all sync, choosing 1 1",
        "A presses Enter before B002",
        "B types \" B005\" after B002",
        "A pastes \"A003 A004 ¶ A005 \" before S009",
    };
    const clock::SeededIds ids(1878);
    WritersRun run(1878, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer pastes two lines before a word and presses Enter before the first pasted word,
// while the other, unaware of both, forks a stretch running from the word before to the one the
// paste cut at: the Enter's line, cut from nothing but the pasted words the fork never saw, goes
// into the take between the fork's first word and the paste's second line. It goes after the
// fork's tail: the fork took none of the Enter's characters, and its copy of the word before them
// lies in the take, not beside the paragraph, where the Enter's line is looked to follow it.
TEST(SessionWritersProperty, DISABLED_AnEnterCutInPastedWordsAForkNeverSawGoesIntoItsTakeBeforeThePastesLine) {
    const std::vector<std::string> lines = {
        "A has peer id 267",
        "B has peer id 953",
        "A pastes \"A001 A002 ¶ A003 \" before S010",
        "A presses Enter before A001",
        "B forks S009 to S010",
    };
    const clock::SeededIds ids(12171);
    WritersRun run(12171, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// A writer presses Enter or forks a word and then types into the rest of its paragraph, between
// words that the other writer, unaware, took from the same paragraph with a cut of its own
// further on, which keeps the copies both took: the word typed goes along into the other's
// copies, between the words it was typed between, not ahead of the other's break or choice point.
TEST(SessionWritersProperty, AWordTypedIntoACutsTailAmidWordsAnUnawareCutKeepsGoesWithThem) {
    const struct {
        const char* name;
        uint32_t seed;
        std::vector<std::string> lines;
    } cases[] = {
        {"the other forks a later word", 8279,
         {"A has peer id 823", "B has peer id 986", "A types \"A001 \" before S010",
          "B types \"B002 \" before S011", "all sync, choosing 1+ 1 2 1", "B forks A001",
          "A forks S010", "B types \"B004 \" before S011"}},
        {"the other forks across from the forked word on", 3163,
         {"A has peer id 267", "B has peer id 774", "A forks S004 to S007",
          "B types \" B001\" after S003", "B sends", "B forks S003", "B types \"B002 \" before S004",
          "A forks S003 to S008"}},
        {"the other presses Enter before a later word", 2747,
         {"A has peer id 810", "B has peer id 479", "A types \" A001\" after S006",
          "A presses Enter before S005", "A types \"A003 \" before S007",
          "B presses Enter before S006"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, 2, c.lines);
}

// A writer types into the rest of its paragraph after an Enter, among words the other writer,
// unaware, took with a cut of its own: the word typed goes with those words only while nothing
// of the writer's own stays after it in its paragraph, nor a word its paste wrote before it, and
// never out of a take whose twin of it stays in the other take.
TEST(SessionWritersProperty, AWordTypedAmidWordsAnUnawareCutKeepsStaysAheadOfWhatTheCutLeaves) {
    const struct {
        const char* name;
        size_t writers;
        uint32_t seed;
        std::vector<std::string> lines;
    } cases[] = {
        {"the writer forks its paragraph into a choice point first", 2, 13362,
         {"A has peer id 266", "B has peer id 433", "B presses Enter before S002",
          "B types \" B001\" after S003", "B forks S002 to S004", "B switches the take at 7 by 1",
          "A forks S003 to S011"}},
        {"a word the writer typed before its Enter stays after it", 3, 12245,
         {"A has peer id 827", "B has peer id 381", "C has peer id 743",
          "B types \"B002 \" before S010", "B presses Enter before S009",
          "B types \" B003\" after S009", "A forks S009"}},
        {"the writer pastes after it", 3, 8998,
         {"A has peer id 218", "B has peer id 529", "C has peer id 608",
          "A presses Enter before S008", "A types \" A001\" after S010",
          "A pastes \"A002 A003 ¶ A004 \" before S011", "C presses Enter before S008"}},
        {"the writer's paste put its last word ahead of it", 3, 8364,
         {"A has peer id 108", "B has peer id 140", "C has peer id 940",
          "A pastes \"A001 A002 ¶ A003 \" before S008", "A types \" A004\" after S008",
          "A forks S009", "B forks S006 to S009"}},
    };
    for (const auto& c : cases) expect_replay_holds(c.name, c.seed, c.writers, c.lines);
}

// One writer types a word between the last two of a paragraph, presses Enter earlier in it and
// types after that word, while the other, unaware, presses Enter between the Enter and the word:
// the later cut keeps the words both Enters took, the first word among them, and the word typed
// after it in the first Enter's line belongs after it there. Disabled until that holds: the
// copies around the typing go, and it stays behind in the first line, ahead of the word.
TEST(SessionWritersProperty, DISABLED_AWordTypedInAnEntersLineFollowsTheOneBeforeItThatALaterEnterKept) {
    const std::vector<std::string> lines = {
        "A has peer id 71",
        "B has peer id 108",
        "B types \"B002 \" before S011",
        "B presses Enter before S009",
        "B types \" B005\" after B002",
        "A presses Enter before S010",
    };
    const clock::SeededIds ids(1878);
    WritersRun run(1878, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// One writer presses Enter before the first paragraph's last word; the other, having it, pastes
// two lines before that word and forks across from the word before the Enter to the next
// paragraph, which takes the Enter's line into its take. Undone, the Enter gives back what its
// line holds now, the paste's first line, after the fork's head in the take: not the word the
// paste carried on, which would show twice, while the paste's first words left the take in use.
TEST(SessionWritersProperty, AnUndoneEntersLineAForkAcrossTookGivesBackWhatAPasteLeftInIt) {
    const std::vector<std::string> lines = {
        "A has peer id 958",
        "B has peer id 432",
        "A presses Enter before S004",
        "all sync",
        "B pastes \"B002 B003 ¶ B004 \" before S004",
        "B forks S003 to S006",
        "all sync",
        "A undoes",
    };
    const clock::SeededIds ids(14110);
    WritersRun run(14110, Mix{2, every_kind, true});
    if (const auto fault = run.replay(lines)) ADD_FAILURE() << fault->what << run.reproduction();
}

// Each (writers, seed) of the whole mix, under the seed's own ids.
void expect_whole_mix_holds_on(std::span<const std::pair<size_t, uint32_t>> seeds) {
    for (const auto& [writers, seed] : seeds) {
        const clock::SeededIds ids(seed);
        if (const auto fault = run_seed(seed, Mix{writers, every_kind, true}))
            ADD_FAILURE() << writers << " writers, seed " << seed << ": " << *fault;
    }
}

// Everything crosses, delivered late, out of order and twice.
TEST(SessionWritersProperty, CrossingEditsOfStructureKeepEveryWord) {
    expect_mix_holds(Mix{2, every_kind, true}, 500);
}

// Seeds on which a word a writer forked in a take that another writer's undo then dropped was
// lost, and (12080) on which one writer's session showed that fork, carried back out of the
// dropped take, without its takes.
TEST(SessionWritersProperty, SeedsWhereAForkInATakeAnUndoDroppedKeepTheirWords) {
    const std::pair<size_t, uint32_t> seeds[] = {
        {2, 1031},  {2, 10247}, {2, 10522}, {2, 10565}, {2, 10685}, {2, 10822}, {2, 12080},
        {2, 13118}, {2, 13212}, {3, 1106},  {3, 1665},  {3, 10378}, {3, 11776}, {3, 13023},
        {3, 13277}, {3, 13470}, {3, 13618}, {3, 14793}, {3, 14915}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer's undo of an Enter or a paste gave the cut's tail back to its first
// text although another writer, who saw the cut and not the undo, had moved the cut's text up
// before that text: the tail's words came after the words they had been moved above; (19095,
// 18185) on which that move stood against the undo's delete of the cut's text; and (14827) on
// which that writer moved the first text on past the cut's text where a repair had put it.
TEST(SessionWritersProperty, SeedsWhereACutTextMovedUpKeepsItsPlaceThroughTheUndo) {
    const std::pair<size_t, uint32_t> seeds[] = {
        {2, 8872},  {2, 10644}, {2, 13455}, {2, 13620}, {2, 14827}, {2, 15296}, {2, 17862},
        {2, 19095}, {2, 19680}, {3, 1397},  {3, 3714},  {3, 12511}, {3, 17862}, {3, 18185}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid and redid a paste or an Enter while another writer, unaware of
// all three, deleted a word of the cut text (8106: the undone word came back), marked it or
// commented on it, and the deletion, mark or comment was lost.
TEST(SessionWritersProperty, SeedsWhereARedoCrossedAnotherWritersEditOfTheCutTextKeepThatEdit) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 4567}, {2, 6869}, {2, 16973}, {3, 8106}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which pastes crossed another writer's fork, Enter or paste of the same text and the
// runs they cut came out of their writer's order: (6462) pastes one inside another's first line,
// (17517) two writers' pastes in a text a third writer's Enter moved.
TEST(SessionWritersProperty, SeedsWhereCrossingPastesKeepTheirWritersOrder) {
    const std::pair<size_t, uint32_t> seeds[] = {
        {2, 3385},  {2, 6462},  {2, 6468},  {2, 6719},  {2, 11800}, {2, 14177},
        {2, 16056}, {2, 17624}, {3, 1738},  {3, 2588},  {3, 6692},  {3, 6719},
        {3, 9376},  {3, 11921}, {3, 12880}, {3, 16151}, {3, 17517}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked the first word of a paragraph and pressed Enter in another that
// a second writer, unaware, moved to just before the forked one: the Enter's tail followed its
// paragraph there, and the choice point stayed in front of both, away from the rest of its own.
TEST(SessionWritersProperty, SeedsWhereAForkedHeadStaysBeforeItsParagraphPastAMovedOneAndItsTail) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 11485}, {3, 10222}, {3, 16098}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter while another writer, who had it, forked a word of the
// text it made and undid the fork unaware of that undo: the word the fork's undo gave back into
// the deleted text was lost.
TEST(SessionWritersProperty, SeedsWhereAnUndoneForkGivesItsWordBackIntoADeletedTextKeepTheWord) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 13772}, {3, 9696}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter and redid it while another writer, unaware of the undo,
// pasted into the Enter's tail and undid the paste, and a third forked across the tail: the word
// the paste's undo gave back showed beside the fork's copy of it.
TEST(SessionWritersProperty, SeedsWhereAnUndonePasteGivesBackAWordAnotherMoveStillShowsKeepItOnce) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 10591}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid and redid an Enter whose tail another writer's fork or Enter,
// unaware of it, had taken too and then undone: the redo's tail was dropped, as if the undone
// edit still kept it.
TEST(SessionWritersProperty, SeedsWhereARedoneEnterKeepsTheTailAnUndoneCrossingEditHadTaken) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 11590}, {3, 17749}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid and redid an Enter, a paste or a fork whose text another writer's
// Enter, fork or paste, unaware of it, had taken too: the redo's copies were dropped, and words
// or (7874) a comment on them lost, as though the very edit it redid kept them against it.
TEST(SessionWritersProperty, SeedsWhereARedoKeepsTheTailItTakesAgainAgainstTheEditItRedoes) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 7874}, {2, 15533}, {3, 4455}, {3, 4929},
                                                 {3, 7576}, {3, 9663}, {3, 14156}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a word or pressed Enter inside a stretch that two other cuts, a
// fork across among them, had both taken unaware of each other: what the writer cut off followed
// the copy of the word before it that had lost to the other cut's, and came after the fork's
// choice point.
TEST(SessionWritersProperty, SeedsWhereAWordForkedInsideTwoCrossingCutsFollowsTheCopyThatStays) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 8270}, {3, 9293}, {3, 12113}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a fork across after another writer, unaware of it, pressed Enter
// in a text the fork took, and the Enter's writer undid it then: the fork's undo dropped the
// tail with the take, and the Enter's undo gave its words back beside those the fork's undo gave
// back; (9535, 6325) on which the fork's undo was redone, and the tail stood outside the take.
TEST(SessionWritersProperty, SeedsWhereAnEntersTailInAForkAcrossTheForksUndoDroppedShowsOnce) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 9535}, {2, 19734}, {3, 6325}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted two lines before a paragraph's first words, and typed on after
// the first, while another writer, unaware, forked those words: the paste's first line was
// pulled into the fork's take, ahead of the words its writer saw it before; (344, 1825) on which
// the fork is undone then, and a mark or comment on that line stays; (16529) on which the forked
// word was the paste writer's own, which the line stays ahead of; (14680) on which the paste is
// undone, and what the other writer typed after its first line stays ahead of the tail.
TEST(SessionWritersProperty, SeedsWhereAPastesFirstLineStaysOutOfAForkOfTheWordsAfterIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 80},   {2, 344},  {2, 14301}, {2, 14680},
                                                 {2, 16529}, {3, 1077}, {3, 1825},  {3, 11800}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines and undid the paste, then forked or pressed Enter in the
// text the tail went back to, while another writer who saw none of it typed there: the typing
// lay past the new cut's stretch only by the ids, and was carried off with it, after words its
// writer had typed it ahead of.
TEST(SessionWritersProperty, SeedsWhereTypingUnawareOfAnUndonePasteStaysOutOfALaterCut) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 1250}, {2, 4171}, {3, 1048}, {3, 1977},
                                                 {3, 2542}, {3, 5956}, {3, 13539}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed at a paragraph's end and pressed Enter before a word while
// another writer, unaware, forked that word: the Enter's paragraph, left with only the typing,
// went before the choice point, ahead of the forked words its writer had typed it after.
TEST(SessionWritersProperty, SeedsWhereWhatAnEntersParagraphKeepsAfterAForkedWordFollowsTheFork) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 18922}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer moved a paragraph up and the one before it back above it, while
// another, unaware, pressed Enter in that paragraph, moved its head up and joined it to the
// paragraph above: the break the join deleted came back at the first mover's key, past the head,
// and behind the Enter's tail, last, so that the head ran into the paragraph moved back.
TEST(SessionWritersProperty, SeedsWhereAJoinedHeadTwoMovesCrossedStaysApartFromTheParagraphBefore) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 16667}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a word while another, unaware, typed two words after the next,
// of which the first reached the fork's writer, who forked across from it: a repair reading the
// first fork from its note, without a copy of its own of the first word, left the second behind,
// ahead of the fork across that took the first, out of the order its writer typed them in.
TEST(SessionWritersProperty, SeedsWhereTypingAfterAWordAForkAcrossTookFromARepairFollowsIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 19011}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines, undid, redid and undid the paste again, while another,
// unaware of the paste, typed after a word of its tail and forked and undid a fork of that word:
// the second undo gave the tail's first words back anew and its end as the first undo had, and
// what the other writer had put after that end, unaware of the new copies only, was put ahead of
// the tail as if typed at the cut unaware of it all.
TEST(SessionWritersProperty, SeedsWhereWordsAfterATailsEndStayAfterItGivenBackTwice) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 13812}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked the first word of a paragraph and then across two others,
// while another writer, unaware, moved that paragraph in between those two: the fork took it
// into its take, but the choice point of its first word went in after its text.
TEST(SessionWritersProperty, SeedsWhereAParagraphMovedIntoAForkAcrossKeepsItsForkedHeadFirst) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7850}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from one paragraph into the next while another writer,
// unaware, moved the second past the last and joined the last to the first, or undid a move that
// had put the last after the first: the last ran on from the take's end, the second's head,
// instead of from the first's tail.
TEST(SessionWritersProperty, SeedsWhereAParagraphJoinedToTheSourceOfAForkAcrossFollowsItsTail) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 9580}, {3, 8215}, {3, 9268}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from a paragraph's start into the next while another
// writer, unaware, joined that paragraph to the one before and moved the two last: the one before
// went into the take after the break, running into the next paragraph's head.
TEST(SessionWritersProperty, SeedsWhereAParagraphJoinedToAForkedOneStaysAheadOfItInTheTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 16695}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines, moved the pasted-into paragraph below them and undid
// the move and the paste, while another writer, who saw the move and neither undo, typed in both
// lines: what it typed at the cut came back ahead of the tail it had seen above it.
TEST(SessionWritersProperty, SeedsWhereTypingAtACutSeenBelowItsTailStaysAfterTheTailGivenBack) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 17943}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked another writer's Enter line whole, undid the fork and moved the
// line up, while the Enter's writer undid the Enter unaware: a repair of the fork's undo put the
// line back under the paragraph it was cut from, with the tail the Enter's undo had moved into it.
TEST(SessionWritersProperty, SeedsWhereALineForkedWholeAndMovedUpAfterTheForksUndoStaysWhereItWasMoved) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 1201}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer forked across paragraphs to the end of a word that another writer,
// unaware, forked and typed before in its take: the fork across's copies of the word won, so the
// word fork's choice point held only what was typed there, after the word it went before.
TEST(SessionWritersProperty, SeedsWhereAWordForkedAtTheEndOfAForkAcrossKeepsItsWord) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7655}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer commented on a word in another writer's fork across and pressed Enter
// before it and undid that Enter, while the forker, unaware of all three, undid the fork: the
// fork's undo gave the word back into the Enter's source, where the comment was handed to it,
// and the Enter's repair carried the word on without the comment.
TEST(SessionWritersProperty, SeedsWhereACommentOnAForkedWordOutlivesTheForksUndoAndAnUndoneEnter) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 19657}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer moved the first paragraph to the end while another, unaware, forked
// across from its last words into the next paragraph, taking the break the move had carried to
// open it into the take: the moved paragraph ran into the one it came after.
TEST(SessionWritersProperty, SeedsWhereAParagraphMovedAwayFromAForkAcrossItsBreakStaysApart) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 18213}, {3, 739}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter in the second line of another's paste and forked the
// first word of the next paragraph, while the paster, unaware, undid the paste and moved its
// paragraph last: the Enter's line, left leading the document, ran into the choice point.
TEST(SessionWritersProperty, SeedsWhereAnEntersLineLeftLeadingByAMoveStaysApartFromAForkedWord) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7260}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from the second paragraph into the last and forked the
// first paragraph's first word, while another writer, unaware, moved the last paragraph to the
// top and the second after it: the fork across's choice point, following its first text there,
// stood between the first word's choice point and the rest of its paragraph, which that choice
// point then did not go back before.
TEST(SessionWritersProperty, SeedsWhereAForkedFirstWordGoesBackBeforeItsParagraphPastAForkAcrossMovedAhead) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 13234}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked words of the first paragraph and then across from the second
// into the last, while another writer, unaware, moved the last paragraph above the second and
// back: under their new keys the paragraphs came between the first paragraph's text and its
// fork, which went into the fork across's take as though left between its two texts, after
// words it came before.
TEST(SessionWritersProperty, SeedsWhereAForkLeftBehindItsTextByMovesStaysOutOfAForkAcrossTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 18311}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed after a word in the take of another writer's fork, having undone
// an Enter that the fork crossed, and the forker, unaware of both, undid the fork: its repair put
// the typing into the Enter's text, deleted by then, after the word its undo had given back
// there, and the typing was lost when the Enter's writer carried that word on.
TEST(SessionWritersProperty, SeedsWhereTypingInAForksTakeOutlivesItsUndoIntoAnUndoneEntersText) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 5568}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a fork across after another writer, unaware of it, forked across
// from the last word it took into the next paragraph and undid and redid that: the undo dropped
// the redone choice point with the take and laid the words of both its takes flat.
TEST(SessionWritersProperty, SeedsWhereAForkCuttingATextAForkAcrossTookOutlivesThatForksUndo) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 15449}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a fork across while another writer, unaware of it, forked the
// first word of a text it took, in one change with an Enter, and undid and redid that fork: the
// undo, counting that fork among those that cut a tail off, carried its choice point out of the
// take, and after that fork's own undo its redo took the forked word away.
TEST(SessionWritersProperty, SeedsWhereAWordForkAtTheStartOfATextAForkAcrossTookIsNoCutTail) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 6184}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter in a paste's tail after undoing its fork across the
// paste's lines, while the paster, unaware of all three, undid the paste: the Enter's undo gave
// its tail back into the paste's emptied text, and the paster's repair took the word from there.
TEST(SessionWritersProperty, SeedsWhereAnUndoneEntersTailGoesWhereAnUnseenUndoCarriedItsText) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 15417}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which two writers forked across stretches that overlap, each unaware of the other, the
// second from the last words of a paragraph that the first took whole: the first fork's head
// followed the text it was cut from into the second fork's take before that fork's choice point
// followed the paragraph into the first one's, and the two nested the wrong way round, words of
// the second's first before the first's; (4596) on which the second fork's writer also forked
// the word the first fork's head began with, and that choice point, with the break both forks
// took, stayed behind at the first take's end; (12973) on which one fork began at a word the
// other writer had typed into a pasted line that the second fork took from its first word.
TEST(SessionWritersProperty, SeedsWhereTwoForksAcrossThatOverlapNestAsTheirTextsLie) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 12973}, {3, 3731}, {3, 4596}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across into the head of a paragraph and joined the two in its
// take, while another writer, unaware, forked across from that paragraph's start: the head's copy
// left its take for the other fork's, while its choice point stayed outside, so the other take of
// the first fork showed the head a second time.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossJoinedInItsTakeNestsInACrossingOne) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 14358}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across three paragraphs and joined them in its take, while
// another, unaware, forked across the whole document: the head's copy left the take to go with
// the rest of its paragraph, though that still followed the choice point in the other's take, so
// the first fork's other take showed the head a second time. And one where a writer joined the
// paragraphs and then forked across them, while another, unaware, moved the last one up to
// follow the first: the head stayed in the take, so that mover's words there came after the
// pasted ones it had moved them above.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossJoinedInItsTakeStaysWholeInAForkAcrossAroundIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 13364}, {2, 12686}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across paragraphs and undid the fork after another writer had
// forked a word, or forked and undone it, in the fork's other take: the undo took the copies of
// that word there for words the other writer had typed, and carried them out beside the word
// it gave back.
TEST(SessionWritersProperty, SeedsWhereAWordForkedInAForkAcrossOtherTakeGoesWithThatForksUndo) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 8433}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked words of the last paragraph and then across from the second
// into the last, while another writer, unaware, moved the first paragraph below the second and
// forked across from the second into it: the rest of the first paragraph, which this move had
// put before the break the first writer's fork across took, went into that fork's take after it and
// the forked words, away from the choice point of the fork of its head.
TEST(SessionWritersProperty, SeedsWhereATextWhoseHeadAForkAcrossCutFollowsItsChoicePointIntoATake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 17488}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted two lines before a paragraph's first word, forked words of the
// second line and moved that line up above the first, while another writer, unaware, forked
// across from the second word of the paragraph before into the last, with or without an Enter
// before that word first: the moved line, ending in the word fork's choice point, stayed out of
// the take, or went into it ahead of the copy of the tail of the paragraph it was put after.
TEST(SessionWritersProperty, SeedsWhereALineMovedUpAfterATextAForkAcrossTookGoesIntoTheTakeAfterIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 2648}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines, pressed Enter in them and undid it, then undid the paste,
// while another writer, who saw the paste alone, pasted into the line the Enter had cut: the
// paste's undo counted the words the other writer's tail took as words it saw and meant gone,
// though the Enter had taken them and its undo given them back anew, and they were lost.
TEST(SessionWritersProperty, SeedsWhereAnUndonePasteLeavesATailTakenFromAnUndoneEntersWords) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 15082}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer's undo or redo took back, unaware, as many words as another writer's
// tail had cut off (3964: a redone fork of a word another writer's paste, made after the fork's
// undo, cut off with the words after it), and by the ids alone the redo's copies stayed: the
// paster found its words back before its second line. The tail of an Enter or a paste keeps
// them; a fork's tail does not (16963: a fork of a word typed into a take whose fork was undone
// and redone, 19903 and 16960: forks in a paste's second line unaware of the paste's undo), or
// the redone fork's other take or the undone paste's choice points part from the words.
TEST(SessionWritersProperty, SeedsWhereATailCutUnawareOfAnUndoOrRedoKeepsItsWordsUnlessAForks) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 3964}, {2, 16963}, {2, 19903}, {3, 16960}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer moved a paragraph after the next and joined the two in that order
// while another, unaware of both, joined them the other way round and moved them to the top:
// the ledger asked for the order of the join it was told last, though neither join saw the
// other.
TEST(SessionWritersProperty, SeedsWhereTwoWritersJoinedTheSameParagraphsTheOppositeWayRound) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7507}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer's undo of its block move, unaware of another writer's fork across from
// the moved block into the next, parted two words of that next block the other way round, and
// the fork's undo gave them back to one block as before: the ledger asked for the order the
// move's undo showed, which no document holding both undos can show (4198).
TEST(SessionWritersProperty, SeedsWhereAnUndoPartedTwoWordsOfOneBlockThatAnotherUndoGaveBack) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 4198}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines into a paragraph and, having seen another writer's paste
// further on in it, pressed Enter in that paste's first line, which its own paste's tail held:
// the other paste's tail went on before the line the Enter broke off, as if that line lay there
// before, since the start had moved the paragraph once (17387). Its run stays past that line,
// but follows the tail when a move unaware of the cut carried the tail away (2343).
TEST(SessionWritersProperty, SeedsWhereATailFollowingAnotherPastesTailGoesPastTheLinesBrokenOffIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 17387}, {3, 2343}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a paragraph whole, then undid and redid the fork, while another,
// unaware, moved the choice point: the redone choice point stayed where the fork was, and the
// old one came back emptied where the move put it.
TEST(SessionWritersProperty, SeedsWhereARedoneForksChoicePointGoesWhereAnotherWriterMovedTheOldOne) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 2508}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed a word before the tail of its paste that another writer, unaware
// of the word, pasted before too: the import told the pasted nodes as made anew, their text
// whole, which the undo passed over as unchanged, and so it took back the other writer's word
// standing where its own had been typed.
TEST(SessionWritersProperty, SeedsWhereAnUndoAfterAnImportThatMadeItsNodesAnewTakesItsOwnWord) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 15397}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter inside a paragraph, moved the new line up, joined the
// next paragraph to it and forked across from that paragraph's first word into the rest of the
// one split, while another writer, unaware, typed a word into the moved line and forked it: that
// fork's choice point and the words after it went past the other's choice point, which followed
// the moved line only because of the join, as if it had been cut from the line further on.
TEST(SessionWritersProperty, SeedsWhereAForkOfAWordTypedIntoAMovedLineStaysBeforeAForkAcrossJoinedToIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 19507}, {3, 19507}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which, among three writers' pastes, forks of words and forks across with a block move,
// what a writer moved in before a fork across's choice point ended in a choice point whose takes
// are not texts, no fork of words: taken into the fork's take as a line ending in a word fork is,
// it put pasted lines and forked words ahead of words typed before them.
TEST(SessionWritersProperty, SeedsWhereNodesEndingInAnotherForkAcrossStayOutOfTheTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 5294}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines before a word of its own that began a paragraph, while
// another writer, unaware, forked across to the word after it: the fork's copies of the two
// words stayed, in its take, and the paste's second line came after the choice point, behind
// the word it was pasted before.
TEST(SessionWritersProperty, SeedsWhereAPasteBeforeAWritersOwnWordKeepsItAgainstAForkAcross) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 3043}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across, showed the other take, forked a word of it and marked
// the word in that fork's take, while another writer, unaware, pasted lines before the word
// ahead of it, whose tail's copies stayed: the mark was looked for on the other take's copy
// alone, which the word fork had moved on, and went with the fork across's copies.
TEST(SessionWritersProperty, SeedsWhereAMarkOnAWordForkedInAForkAcrossTakeFollowsTheTailThatStays) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 14857}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from a paragraph's third word to the end while another,
// unaware, pressed Enter before its second word and forked across from there: the second fork,
// which took the Enter's line whole, had its choice point put into the first fork's take after
// the third word, so the second word showed after the fourth.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossFromAnEntersLineHoldsAForkCutInsideThatLine) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 12430}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter and forked across from the paragraph's first word, while
// another, unaware, forked across the whole document, undid and redid it: the redo, in one change
// with the fork and its undo, was taken for a wrap of the take and for the fork that took fewer
// nodes, counting the Enter's, so it took the paragraphs out of the first fork's take and left the
// Enter's line behind in it.
TEST(SessionWritersProperty, SeedsWhereARedoneForkAcrossNestsACrossingForkWithAnUnseenEntersLine) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 18997}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked words and another writer, who saw it, marked a word in the take
// not in use, while the first, unaware, undid the fork, redid and undid it again: the redone
// fork's note of that take still named the letters the first undo deleted, so the second undo
// found no twin for the remade ones and carried nothing of theirs, the mark with them.
TEST(SessionWritersProperty, SeedsWhereAMarkOnTheOtherTakeOfAForkOutlivesItsUndoAfterARedo) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 11813}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer marked a word in the take in use of a fork across, and undid the mark
// after another writer's switch to the other take reached it: the ledger judged the undo by the
// copy the writer saw, and still asked for the mark where the word came to be held once (2630:
// given back by the undo of the fork).
TEST(SessionWritersProperty, SeedsWhereAWritersUndoneMarkOnATakeNotInUseStaysUndone) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 2630}, {3, 11912}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer moved the first paragraph below the next and back, while another,
// unaware, forked words of it and moved it down before the last: the break the moves left
// leading the document stayed there, and the paragraph's choice point ran into the next one.
TEST(SessionWritersProperty, SeedsWhereAParagraphEndingInAChoicePointMovedToTheTopStaysApart) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 14343}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer moved the second paragraph up while another, unaware, forked across
// from its last word into the next paragraph and joined the two lines in the take: the break the
// move carried after the paragraph went into the take for the one the join took out, and the
// first paragraph ran into the take's last line.
TEST(SessionWritersProperty, SeedsWhereABreakAJoinInAForkAcrossTookOutIsNotTakenForIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 2655}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer moved a paragraph to the end and forked its first word while
// another, unaware, moved the paragraph before it further down, both carrying the break between
// the two: the break stayed with the other's paragraph, and the forked one ran into it.
TEST(SessionWritersProperty, SeedsWhereAParagraphOpenedByAForkedWordKeepsTheBreakACrossingMoveTook) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 5427}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer joined two paragraphs and moved the last paragraph up and back,
// while another, unaware, moved that paragraph in between the two: the undo put it back at the
// other's key, the join's break did not come back, and the moved paragraph ran into the joined
// one.
TEST(SessionWritersProperty, SeedsWhereAParagraphMovedBetweenJoinedOnesAnUndoLeftThereStaysApart) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 17922}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which one writer moved a paragraph that a forked word ended right before the last
// paragraph, while another, unaware, joined the last paragraph to the one before it: the break
// the move put the paragraph before stayed deleted, and the last paragraph ran into the choice
// point.
TEST(SessionWritersProperty, SeedsWhereAParagraphEndingInAChoicePointMovedBeforeAJoinedOneStaysApart) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 17192}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines before the second paragraph and undid the paste, while
// another, who had forked the paragraph's last word and took in the paste alone, pasted lines
// inside the paste's last line: the choice point went right after the text the undo gave the
// words back to, away from the word before it, which stays in the other's pasted line. So on
// the others: a forked word's choice point followed the text a cut's undo gave the words back
// to, not the text where a writer unaware of the undo had carried them on.
TEST(SessionWritersProperty, SeedsWhereAForkedLastWordFollowsTheWordBeforeItPastAnUndonePaste) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 7016}, {2, 18686}, {3, 6915}, {3, 18045}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which two writers pasted lines into one paragraph, the second into the first's tail,
// and undid their pastes while a third, unaware of the second undo, moved its tail to the top:
// the first undo, unaware of the second, deleted the text that undo gave the tail back to, and
// the record of the second paste went with it, so that the tail stayed below, where the paste
// had taken it from, and not at the top, where the mover saw it.
TEST(SessionWritersProperty, SeedsWhereATailGivenBackToATextAnUnawareUndoDeletedFollowsAMoveOfItsLine) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 9267}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a fork and then an Enter, while another writer, unaware of both,
// forked across the Enter's paragraphs, undid that and another pressed Enter in the tail: the
// Enter's undo gave its tail back to a text the fork's undo then deleted, carrying it out, and the
// tail, no longer followed from there, went back into the old paragraph ahead of the other Enter.
TEST(SessionWritersProperty, SeedsWhereATailGivenBackToADeletedTextFollowsItFromWhereItWasCarriedOut) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 18246}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter in a paragraph another writer then moved the tail of to
// the top and, unaware of the Enter's undo, pressed Enter inside: the tail the undo gave back,
// its end taken on by that second Enter, was not followed to the top at all, and its start stayed
// in the paragraph below.
TEST(SessionWritersProperty, SeedsWhereATailGivenBackFollowsItsMovedLineThoughACrossingEnterTookItsEnd) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 13266}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a paragraph whole and undid the fork after another writer's
// paste into it, unaware of the fork, arrived: the paste's lines, which a repair had wrapped with
// the paragraph in the take in use, went with the choice point, laid flat into the paragraph the
// undo gave back, and a word typed after the paste's first line since stood after all of them.
TEST(SessionWritersProperty, SeedsWhereAPastesLinesInATextForkedWholeStandApartAfterTheForksUndo) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 4318}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a block move of a paragraph above the first while another writer,
// unaware of the undo, forked across from the first paragraph's start to the last one's end: the
// undo put the paragraph back between texts the fork had taken whole into its take, and it stayed
// out of the choice point, ahead of the words it was put back after.
TEST(SessionWritersProperty, SeedsWhereAParagraphMovedBackAmongTextsAForkAcrossTookWholeGoesIntoItsTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 19952}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked the last word of a paragraph and pressed Enter before words ahead
// of it, while another writer, unaware, moved the first paragraph to the end, right after that one:
// the choice point went after the moved paragraph, away from the lines the Enters cut off before it.
// And one where the word forked was followed by more of its paragraph, which stays by the source.
TEST(SessionWritersProperty, SeedsWhereAForkedLastWordFollowsTheLinesCutBeforeItPastAParagraphMovedIn) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 19912}, {2, 16138}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from another writer's pasted line into the text that
// writer's undo of the paste, unaware of the fork, deleted: no repair read the deleted text again
// once the undo arrived, and what the fork's writer's own undo had given back after the fork's head
// went ahead of the choice point.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossCutFromATextAnUnseenUndoDeletedStaysAheadOfWhatFollowed) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 4063}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted two lines before the first paragraph's second word and moved the
// second line up above the first, while another writer, unaware, forked across from the next word:
// the paste's copy of the words before the fork's cut lay above the paragraph the fork was cut
// from, and the choice point stayed after that paragraph, away from them. And one where the tail
// after such a copy was an Enter's or a paste's, no fork's, and stays after the source.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossFollowsTheCopyOfTheWordsBeforeItsCutMovedAboveItsText) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 9699}, {3, 19605}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter in another writer's new paragraph, unaware that its
// writer had undone that Enter and forked across from before it: the new paragraph stayed after
// the choice point, behind the paragraphs the fork took, rather than following its first half
// into the take. On the last, the writer who pasted into such a paragraph forked across from it
// into the paste's second line: that line stays in the take it went into.
TEST(SessionWritersProperty, SeedsWhereAnEnterInAnUndoneEntersParagraphFollowsItIntoAForkAcross) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 4737}, {2, 14254}, {2, 11798}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter in a line it had pasted, unaware that another writer's
// paste had carried that line into its own second line and forked across into it: the new
// paragraph went into the take ahead of the line it was cut from.
TEST(SessionWritersProperty, SeedsWhereAnEnterInALineAnotherWritersPasteCarriedFollowsItIntoAForkAcross) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 15196}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a fork across after another writer, unaware of the fork, had
// typed a word at its cut: the words given back went before that word, which then ran on from
// the end of the first paragraph they filled.
TEST(SessionWritersProperty, SeedsWhereAWordTypedAtTheCutOfAnUndoneForkAcrossStaysBeforeIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 1409}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from a line another writer's paste had cut, taking
// a text whole that the other writer, unaware, moved on with the paragraph the paste cut: the
// choice point stayed where the paragraph had been rather than following the paste's line.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossTakingAMovedTextWholeFollowsThePastesLine) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 6521}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid and redid a fork of a paragraph's first words while another,
// unaware of all of it, forked across from the paragraph before to that paragraph's last word, and
// typed after it: the redone choice point stayed outside the fork across's take, after its choice
// point, and the last word came before the words forked.
TEST(SessionWritersProperty, SeedsWhereARedoneForkOfAHeadGoesIntoAForkAcrossThatTookTheHead) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 7481}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed a word among words another writer's Enter or paste, unseen,
// cut off and that writer's undo gave back, and moved the text on with a cut of its own: the
// given-back words came to its copies all in one run, and the word went after all of them.
TEST(SessionWritersProperty, SeedsWhereAWordTypedAmongATailAnUnseenUndoGaveBackStaysBetweenItsWords) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 8247}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked the first word of another writer's new line, whose paragraph a
// writer unaware of the Enter had moved, and the Enter's writer, unaware of the fork, undid it:
// the rest of the line went back to the end of its paragraph's text, ahead of the choice point.
TEST(SessionWritersProperty, SeedsWhereAForkedHeadOfAnUndoneEntersLineStaysAheadOfItsRest) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 6979}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a word that another writer's undo of a fork across had given
// back, while that writer redid the fork unaware: the word's choice point went after the take's
// last line, not where the word stood in it; and (15938, 13141) on which words came out of their
// writers' order where a writer's redo of a fork crossed another writer's edits of structure.
TEST(SessionWritersProperty, SeedsWhereAWordForkedAfterAnUndoStaysInPlaceInTheRedoneTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 9500}, {2, 15938}, {3, 13141}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pressed Enter in a paragraph unaware that another writer had moved it
// and forked across from it, and took in the move alone: the line the Enter cut off followed the
// paragraph there and stayed ahead of the choice point, its first word before the words the
// take holds ahead of it.
TEST(SessionWritersProperty, SeedsWhereAnEnterUnawareOfAForkAcrossFollowsTheWordsBeforeItIntoTheTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 9693}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter in a line that another writer, who had seen it, forked
// twice in: the tail went back to the end of the text the first fork left, ahead of the words
// the forks carried on, rather than after the rest of its line; and on which following a rival
// tail's copy that a later Enter had cut on the same way put a word after the one behind it.
TEST(SessionWritersProperty, SeedsWhereAnUndoneEntersTailFollowsTheLineTwoForksCutOnInTurn) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7211}, {2, 5571}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines into a paragraph another writer, unaware, forked whole,
// and a third, unaware of both, pasted lines into it too: the first writer's second line, which a
// repair had follow the third writer's, stayed outside the choice point when the paragraph went
// into its take, doubling its word there.
TEST(SessionWritersProperty, SeedsWhereALinePastedIntoATextForkedWholeFollowsItIntoTheTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 9597}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a paste that had cut a paragraph's last word off unaware of
// another writer's Enter before that word, and of that writer's paste before an earlier one: the
// word given back stood after the other writer's first pasted line rather than at the end of the
// second, which had taken the rest of the paragraph; and on which a word given back that way by
// a move cut further on than that tail went to its end too, rather than to the text it had been
// cut off into.
TEST(SessionWritersProperty, SeedsWhereAWordAnUndonePasteGivesBackFollowsALaterTailCutBeforeIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 2487}, {2, 12389}, {3, 11810}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a word fork, unaware that another writer's fork across had copied
// its choice point into the other take, and forked the words the undo gave back: the undo deleted
// the takes' texts whole, no character of them, and the copy kept the word, which showed twice
// once that take was in use.
TEST(SessionWritersProperty, SeedsWhereAWordWhoseForkWasUndoneGoesFromTheCopyOfItsChoicePoint) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 5440}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a paragraph's last word and moved a paragraph in right after it,
// unaware of another writer's fork across from that paragraph: the paragraph moved in went into
// the take right after the tail's copy, ahead of the word's choice point.
TEST(SessionWritersProperty, SeedsWhereAParagraphMovedInAfterAForkedLastWordStaysAfterItsChoicePoint) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 5828}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer pasted lines at a cut inside the stretch another writer's Enter,
// unseen, had taken and its undo given back, and a fork aware of the paste then took the words
// before the paste's first line ended: the paste's second line followed the word given back
// before the paste into the take, ahead of the rest of the first line.
TEST(SessionWritersProperty, SeedsWhereAPastesSecondLineFollowsItsOwnFirstLineNotARivalsCopy) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 12097}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer put a mark on a word in a line it had pasted into the text its own
// Enter made, after sending the paste, while another writer, unaware, pressed Enter before that
// word and its copy kept the word: the mark arrived once the paste's copy was gone and was lost.
// And where, before that, a fork of words joined to the paragraph before stayed ahead of the other
// writer's fork in that paragraph.
TEST(SessionWritersProperty, SeedsWhereAMarkOnACopyThatLostArrivingLateShowsOnTheCopyThatStays) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 19079}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer redid an Enter whose line another writer, unaware of its undo, had
// moved: the move kept the line's node against the undo's delete, the redo moved it back rather
// than making it anew, and no repair knew it remade the line: its word showed there and where the
// undo's repair had carried it.
TEST(SessionWritersProperty, SeedsWhereARedoneEntersLineThatAnUnseenMoveKeptShowsItsWordOnce) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 19732}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a word late in a paragraph that another writer, unaware, moved
// or forked across, then cut the paragraph before an earlier word with an Enter or a paste and
// forked that word in the new line: where the paragraph went, the later fork's choice point and
// the words after it came after the earlier fork's rather than in the new line.
TEST(SessionWritersProperty, SeedsWhereAForkInALineCutOffAMovedParagraphStaysAheadOfAnEarlierFork) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 1767}, {3, 7230}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a paste, unaware of another writer's paste into its first line,
// while the paste's repair had carried a word the other typed into its second line: the undo gave
// that word back after the tail, and the tail followed into the other paste's second line without
// it, leaving it ahead of that paste's first line.
TEST(SessionWritersProperty, SeedsWhereAWordAnUndonePastesRepairCarriedFollowsTheTailGivenBack) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 18813}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer redid a fork, unaware of another writer's paste cut in the stretch the
// fork took: the redo took again, with the fork's words, what the undo gave back of the other's
// typing there, and no longer named the same copies as the fork's own note, so it was not seen to
// race the paste, whose second line went ahead of the remade choice point.
TEST(SessionWritersProperty, SeedsWhereARedoneForkStaysAheadOfAPasteCutInItsStretch) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 10298}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which an undo gave words back right after a word another writer had forked, unaware,
// while a fork across by a third writer had taken everything of the paragraph before them: the
// words stood first in what was left, were read as typed at the start of the forked word, and went
// into its take ahead of it.
TEST(SessionWritersProperty, DISABLED_SeedsWhereWordsGivenBackAfterAForkedWordStayOutOfItsTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 3753}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer's peer placed the choice point of another writer's fork after lines
// its own pastes cut off a paragraph, and then a move of that paragraph arrived that none of
// them saw: the lines followed the paragraph, the choice point stayed where they had been.
TEST(SessionWritersProperty, SeedsWhereAChoicePointPlacedBeforeAMoveOfItsParagraphArrivedFollowsIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 8937}};
    expect_whole_mix_holds_on(seeds);
}

// A writer typed in the take of a fork across and then, unaware of its undo, forked the word it
// typed after: its word was lost with the take the undo dropped.
TEST(SessionWritersProperty, SeedsWhereTypingCutOffInADroppedTakeComesBack) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 7312}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter while another, unaware, undid the paste whose line the
// Enter cut and forked the first word of the Enter's line: the paste's undo carried the line's
// words the Enter's undo gave back out of the deleted line, and the rest of the line stayed
// ahead of the choice point, as it was sought only where a cut had carried it.
TEST(SessionWritersProperty, SeedsWhereTheRestOfAnUndoneEntersLineCarriedOutOfAnUndonePasteFollowsAForkOfItsHead) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 19219}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid a move of a paragraph up while another, unaware, moved the first
// paragraph down, carrying along the break the undone move had brought after it: the paragraph
// ran into the line before its old place, which ends in a choice point, as only a text there was
// looked for, and its old break was left leading the document.
TEST(SessionWritersProperty, SeedsWhereAParagraphWhoseUndoneMoveLostItsBreakStaysApartAfterAChoicePoint) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 2705}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which two writers forked across, unaware of each other, over stretches that crossed:
// both took a paragraph whole, and each cut a head off the first and the last text. The fork
// that started later held the other's choice point in its take after its own head, so the
// words of the first text read out of order, or the paragraphs both took whole stayed after the
// inner choice point, past the last text's words; and the line a paste of one writer left after
// its fork's head stayed outside both takes. Where the crossing fork took its last text whole,
// the inner fork's undo put the paragraphs both took back after the choice point, and they
// showed twice. Where the crossing fork took a paragraph whole before those both took, the
// other fork's head nested after its own and the first text's head read after the take.
TEST(SessionWritersProperty, SeedsWhereCrossingForksAcrossNestInTheOneThatStartsFirst) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 4372}, {3, 8846}, {3, 11885}, {3, 14010}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a word in a text another writer's fork across had taken whole,
// unaware of it, after its own undone fork across had taken that text and given it back: a
// repair had put the text back into the take against the undo, and the word's choice point,
// placed only beside a text a crossing edit had carried, stayed after the other choice point,
// while the other take showed the word again.
TEST(SessionWritersProperty, SeedsWhereAWordForkedInATextAForkAcrossKeptAgainstAnUndoGoesIntoItsTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 2506}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across from a paragraph's first word while another, unaware,
// typed before it and forked across from that word into the next paragraph: the head the first
// fork cut off the next paragraph followed the other's copy there into its take, so the
// paragraph it took whole read after the other's copy of its words, and switching its take
// showed them twice.
TEST(SessionWritersProperty, SeedsWhereAForkAcrossFromATextAnotherTookWholeNestsInThatTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 6581}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed after a word that the other writer's Enter had cut off its
// paragraph, unaware of it and of that writer's later paste or Enter ahead of the cut: the typing
// went to the end of the later cut's line, for the Enter had taken the word it followed.
TEST(SessionWritersProperty, SeedsWhereAWordTypedAfterOneAnEnterCutOffStaysAfterItPastALaterTail) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 1414}, {2, 1954}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a block move came in one change with edits after it that a fork had not seen,
// though it had seen the move, as a fork in that same change: the repairs that let a move the
// fork had not seen stand against it read the whole change, took the block move for one too, and
// put the forked paragraph back where that move had put it.
TEST(SessionWritersProperty, SeedsWhereAForkedParagraphStaysWhereItsWriterLastSawIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 13460}, {3, 3043}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which two writers' forks across took whole a paragraph where a block move both had
// seen put it, that move coming in one change with edits neither had seen: the repairs stopped
// reading that move as where the paragraph lay, as they should only once a fork's writer had
// moved the paragraph on, and left the choice points apart, with another paragraph in among
// the first one's words.
TEST(SessionWritersProperty, SeedsWhereForksOfAParagraphAnotherMovedKeepItsWordsTogether) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 8046}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked words at the end of a paragraph that another writer, unaware,
// cut off whole with an Enter or a paste and then forked a word earlier in: the later choice
// points came ahead of the earlier one, as a repair had them follow the line before its fork
// arrived, or out of the order of their cuts once a fork across took the paragraph's text.
TEST(SessionWritersProperty, SeedsWhereForksAtAParagraphsEndStayAfterAForkInTheLineCutOffIt) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 12447}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter whose line another writer, unaware, had forked the last
// word of and then moved up: the words the undo gave back stayed where they went back to, or
// went on with an Enter of the other writer's there, below the line they belonged to.
TEST(SessionWritersProperty, SeedsWhereWordsAnUndoneEnterGivesBackFollowItsForkedLineMovedUp) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 19156}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer typed into the rest of a paragraph after an Enter or a fork in it,
// between words that another writer, unaware, took with a cut further on whose copies stay: the
// word typed never stood in the paragraph the other's cut took, and stayed in the writer's own
// text, ahead of the other's break or choice point and of the words it was typed after.
TEST(SessionWritersProperty, SeedsWhereTypingIntoACutsTailAmidWordsAnUnawareCutKeepsGoesWithThem) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 2747}, {2, 3163}, {2, 8279}, {2, 11254},
                                                 {3, 11707}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a word typed among copies that lose to another writer's unaware cut was carried
// into that writer's copies and left behind what it was typed ahead of (a copy that cut did not
// take, or its twin in the other take of a choice point the paragraph became) or after (the last
// words of the writer's paste).
TEST(SessionWritersProperty, SeedsWhereTypingCarriedIntoAnUnawareCutsCopiesLeftItsNeighboursBehind) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 13362}, {3, 12245}, {3, 14061}, {3, 17925},
                                                 {3, 6682},  {3, 8998},  {3, 8364},  {3, 19431}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked across paragraphs and switched to the take of copies while
// another, unaware, carried a paragraph the fork took, or a line cut off one, out of the choice
// point with a fork across or a block move of its own: the words showed there and in the copies;
// (12723) the line was cut off words a third writer's paste, which the fork saw, had carried on
// into the line the fork took.
TEST(SessionWritersProperty, SeedsWhereWordsCarriedOutOfAForkAcrossShowOnceBesideItsCopies) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 6201}, {2, 17672}, {3, 12723}, {3, 14754}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which two writers cut the rest of a paragraph off at one word, unaware of each other,
// one of them after typing into it or with a fork in one go: the other's cut kept the copies,
// while the word typed stayed in the losing text, ahead of the choice point and the words around.
TEST(SessionWritersProperty, SeedsWhereTypingInATailThatLosesToACutAtTheSameWordGoesWithTheCut) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 1427}, {3, 18036}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer's Enter, unaware of another writer's fork of the word before and of a
// paste that carried the fork's copy of the next word on into a line moved elsewhere, kept that
// word against the fork's tail, and its undo gave the word back: the fork's repair carried it
// into the fork's own text, while the paste's copy went, so the word left the line it was moved in.
TEST(SessionWritersProperty, SeedsWhereAWordAnUndoneEnterGivesBackFollowsTheRivalTailsCopyOn) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 16469}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer undid an Enter whose line another writer, having it, had pasted two
// lines into and then forked across into a take: the undo gave back the word the paste had
// carried on, which then showed twice, and not the paste's first words left in the line.
TEST(SessionWritersProperty, SeedsWhereAnUndoneEntersLineInAForkAcrossTakeGivesBackWhatItHolds) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 14110}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked the first word of lines it had pasted at a paragraph's start,
// unaware of another writer's fork across that took the head of that paragraph: the pasted words
// went into that fork's take, ahead of its copies, while the word's choice point stayed outside
// it, after the take, so the first word read after the next.
TEST(SessionWritersProperty, SeedsWhereAWordForkedAtAPastedLinesStartGoesIntoAForkAcross) {
    const std::pair<size_t, uint32_t> seeds[] = {{2, 18036}};
    expect_whole_mix_holds_on(seeds);
}

// Seeds on which a writer forked a paragraph's first word while another, unaware, forked it
// with the next word, undid that, and cut the paragraph off there and undid it again: the
// second undo gave back copies of what the first had given back, which the word fork did not
// take for the paragraph's own words, and put the next word into its take ahead of the word.
TEST(SessionWritersProperty, SeedsWhereWordsGivenBackTwiceAfterAForkedWordStayOutOfItsTake) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 11426}};
    expect_whole_mix_holds_on(seeds);
}

// The words an undone Enter gave back stayed behind a fork of the first of them when another
// writer, unaware of the undo, had moved the Enter's line up above that choice point (15695).
TEST(SessionWritersProperty, SeedsWhereAnUndoneEntersLineMovedAboveAForkOfItsFirstWordTakesTheRest) {
    const std::pair<size_t, uint32_t> seeds[] = {{3, 15695}};
    expect_whole_mix_holds_on(seeds);
}

// Plays back a failing seed's reproduction, pasted as printed into the file that
// PENLOFT_WRITERS_REPLAY names, and prints the faults it finds, so that lines can be taken out of
// it until only those that matter are left.
TEST(SessionWritersProperty, DISABLED_ReplayOfAReproduction) {
    const char* path = std::getenv("PENLOFT_WRITERS_REPLAY");
    ASSERT_NE(path, nullptr) << "PENLOFT_WRITERS_REPLAY names no file";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "cannot read " << path;
    std::vector<std::string> lines;
    std::optional<uint64_t> seed;
    size_t writers = 0;
    std::smatch m;
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (!seed && std::regex_search(line, m, std::regex(R"~(seed (\d+))~"))) seed = std::stoull(m[1]);
        if (std::regex_match(line, std::regex(R"~([A-Z] has peer id \d+)~"))) ++writers;
        lines.push_back(line);
    }
    ASSERT_TRUE(seed) << "the reproduction names no seed";
    ASSERT_GE(writers, 2u) << "the reproduction names no writers' peer ids";
    const clock::SeededIds ids(*seed);
    WritersRun run(*seed, Mix{writers, every_kind, true});
    const auto fault = run.replay(lines);
    if (!fault) {
        std::printf("holds\n  after:%s\n", run.reproduction().c_str());
        return;
    }
    std::set<WritersFault> kinds{fault->kind};
    for (const FoundFault& f : run.faults())
        kinds.insert(f.kind);
    for (const WritersFault kind : kinds)
        std::printf("fault: %s\n", fault_name(kind));
    std::printf("seed %llu: %s\n  after:%s\n", static_cast<unsigned long long>(*seed), fault->what.c_str(),
                run.reproduction().c_str());
}

// Counts the seeds of the whole mix that fail, by kind, and prints the shortest reproduction
// of each kind: the yardstick for the repair of crossing moves.
TEST(SessionWritersProperty, DISABLED_TallyOfFaultsByKind) {
    uint32_t first = 0, count = 2000;
    if (const char* env = std::getenv("PENLOFT_WRITERS_TALLY")) std::istringstream(env) >> first >> count;
    for (const size_t writers : {2u, 3u}) {
        std::map<WritersFault, size_t> seeds_by_kind;
        std::map<WritersFault, std::pair<size_t, std::string>> shortest;
        size_t failing = 0;
        for (uint32_t seed = first; seed < first + count; ++seed) {
            const clock::SeededIds ids(seed);
            WritersRun run(seed, Mix{writers, every_kind, true});
            const auto fault = run.run();
            if (!fault) continue;
            ++failing;
            std::set<WritersFault> kinds{fault->kind};
            for (const FoundFault& f : run.faults())
                kinds.insert(f.kind);
            std::string names;
            for (const WritersFault kind : kinds)
                names += std::string(" ") + fault_name(kind);
            std::printf("%zu writers, seed %u:%s\n", writers, seed, names.c_str());
            for (const WritersFault kind : kinds) {
                ++seeds_by_kind[kind];
                auto& best = shortest[kind];
                if (best.second.empty() || run.actions() < best.first) {
                    best = {run.actions(), fmt::format("seed {}: {}\n  after:{}", seed, fault->what, run.reproduction())};
                }
            }
        }
        std::printf("%zu writers: %zu of %u seeds fail\n", writers, failing, count);
        for (const auto& [kind, n] : seeds_by_kind)
            std::printf("  %s: %zu\n", fault_name(kind), n);
        for (const auto& [kind, best] : shortest)
            std::printf("shortest %s (%zu actions), %s\n", fault_name(kind), best.first, best.second.c_str());
    }
}

}  // namespace
}  // namespace penloft::core
