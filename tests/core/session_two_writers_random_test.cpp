// Two sessions on two peers of one document edit at random and hand each other their updates in
// random batches, as remote edits. After every edit a session's caches must equal a rebuild
// from its peer and its caret must stand in a text of its document; once every update has
// arrived both show the same document; undoing every local step of one writer never takes
// back what the other wrote. One writer may join with no content yet and write before the
// document arrives. PENLOFT_TWO_WRITERS_SEEDS="first count" runs other seeds.
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "session_edit_support.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

const Author writer{"Writer", AuthorKind::Person};

struct Writer {
    std::string name;
    Session session;
    // What the other writer has been handed of this one's updates.
    vorn::VersionVector delivered;
};

// The updates `from` has that `to` was not handed yet, applied as a remote edit.
std::optional<std::string> deliver(Writer& from, Writer& to) {
    auto bytes = vorn::export_(from.session.peer().doc(), vorn::ExportMode::updates(from.delivered));
    if (!bytes) return from.name + " could not export its updates";
    from.delivered = from.session.peer().version_vector();
    if (auto applied = to.session.apply_remote(*bytes, std::nullopt); !applied)
        return to.name + " refused the updates of " + from.name + ": " + applied.error().message();
    return std::nullopt;
}

// Content the engine holds under a top node that is not read is lost to the writer.
bool holds_unread_content(const Peer& peer) {
    const auto top = peer.tree().children(vorn::TreeParent::root());
    for (size_t i = 1; top && i < top->size(); ++i) {
        const auto children = peer.tree().children(vorn::TreeParent::node((*top)[i]));
        if (children && !children->empty()) return true;
    }
    return false;
}

std::optional<std::string> state_fault(const Writer& who) {
    // A writer who joined shows an empty document of its own until it writes or content comes.
    const bool waiting = !who.session.peer().document();
    if (!waiting) {
        if (auto fault = caches_fault(who.session)) return who.name + ": " + *fault;
    }
    const auto& caret = who.session.caret();
    if (caret && !who.session.caret_fits(caret->node, caret->offset))
        return who.name + ": the caret left its text";
    return std::nullopt;
}

// Refusals that the state of the document explains; anything else is a fault.
bool explained(const SessionError& error) {
    return !error.get<SessionError::Core>() && !error.get<SessionError::Text>() &&
           !error.get<SessionError::Deletion>();
}

template <class T>
std::optional<std::string> refusal(const SessionResult<T>& result) {
    if (result || explained(result.error())) return std::nullopt;
    return "refused with " + result.error().message();
}

std::optional<std::string> refusal(const std::expected<void, MoveError>& result) {
    if (result) return std::nullopt;
    const auto* inner = result.error().get<MoveError::Session>();
    if (!inner || explained(inner->error)) return std::nullopt;
    return "refused with " + result.error().message();
}

std::string random_lines(RandomDocuments& random) {
    std::string text = random.words(3);
    const size_t lines = random.below(3);
    for (size_t i = 0; i < lines; ++i)
        text += std::string(1 + random.below(2), '\n') + random.words(3);
    return text;
}

// One random edit; what it was and the fault it met, if any.
std::optional<std::string> edit(Writer& who, RandomDocuments& random, std::string& what) {
    Session& session = who.session;
    const uint64_t len = session.projection()->len;
    const uint64_t a = random.below(len + 1);
    const uint64_t b = random.below(len + 1);
    session.place_caret(a, random.chance(2));
    if (random.chance(3)) session.move_caret(std::nullopt, a, b, random.chance(2));
    what = who.name + " at " + std::to_string(a) + ".." + std::to_string(b) + ", ";
    switch (random.below(16)) {
        case 0:
        case 1: {
            const std::string words = random.words(3);
            what += "typing \"" + words + "\"";
            return refusal(session.replace_selection(words));
        }
        case 2:
            what += "backspace";
            return refusal(session.delete_backward(1 + random.below(3)));
        case 3:
            what += "delete a word";
            return refusal(session.delete_word());
        case 4:
            what += "enter";
            return refusal(session.paragraph_break());
        case 5:
            what += "a line break";
            return refusal(session.insert_break(MarkerKind::line_break()));
        case 6: {
            const Mark mark = all_marks[random.below(all_marks.size())];
            what += "a mark";
            return refusal(session.toggle_mark(mark));
        }
        case 7:
            what += "a fork";
            return refusal(session.fork());
        case 8:
            what += "cycling takes";
            return refusal(session.cycle_take(random.chance(2) ? 1 : -1));
        case 9: {
            const auto at = session.alt_at_caret();
            if (!at) return std::nullopt;
            what += "adding a take";
            return refusal(session.add_take(at->alt));
        }
        case 10: {
            const auto& children = session.document().root.children();
            if (!children || children->empty()) return std::nullopt;
            const Ulid block = (*children)[random.below(children->size())].id();
            std::optional<Ulid> place;
            if (random.chance(2)) place = (*children)[random.below(children->size())].id();
            what += "moving a block";
            return refusal(session.move_blocks(block, static_cast<ExtentKind>(random.below(4)),
                                               place, std::nullopt));
        }
        case 11: {
            const auto& comments = session.document().comments;
            if (comments.empty() || random.chance(2)) {
                what += "a comment";
                const auto added = session.add_comment_at(writer, random.words(3));
                if (added && random.chance(2)) return refusal(session.reply(*added, writer, "yes"));
                return refusal(added);
            }
            const Ulid comment = std::next(comments.begin(), random.below(comments.size()))->first;
            what += "resolving or reopening a comment";
            if (comments.at(comment).resolved) return refusal(session.reopen_comment(comment));
            return refusal(session.resolve_comment(comment, writer));
        }
        case 12: {
            const std::string text = random_lines(random);
            what += "pasting \"" + text + "\"";
            return refusal(session.paste_text(text));
        }
        case 13: {
            const auto copied = session.copy_fragment();
            if (!copied) return std::nullopt;
            session.place_caret(random.below(len + 1), true);
            what += "pasting what was selected";
            return refusal(session.paste(*copied));
        }
        case 14:
            what += "undo";
            session.undo();
            return std::nullopt;
        default:
            what += "redo";
            session.redo();
            return std::nullopt;
    }
}

std::optional<std::string> run_seed(uint64_t seed) {
    RandomDocuments random(seed);
    Writer first{"first", Session::from_document(random.make(4)), {}};
    // A joining writer starts from nothing and may write before the document reaches it.
    const bool joins = random.chance(3);
    std::optional<Session> second_session;
    if (joins) {
        second_session.emplace(Session::new_document());
    } else {
        auto opened = Session::open(
            *vorn::export_(first.session.peer().doc(), vorn::ExportMode::snapshot()),
            std::nullopt, std::nullopt, std::nullopt);
        if (!opened) return "the second writer could not open: " + opened.error().message();
        second_session.emplace(std::move(*opened));
        first.delivered = first.session.peer().version_vector();
    }
    Writer second{"second", std::move(*second_session), {}};
    Writer* writers[] = {&first, &second};

    std::string what;
    for (int step = 0; step < 40; ++step) {
        const auto at = [&](const std::string& fault) {
            return "step " + std::to_string(step) + ", " + what + ": " + fault;
        };
        if (random.chance(4)) {
            const size_t to = random.below(2);
            what = "delivering to the " + writers[to]->name;
            if (auto fault = deliver(*writers[1 - to], *writers[to])) return at(*fault);
            if (auto fault = state_fault(*writers[to])) return at(*fault);
            continue;
        }
        Writer& who = *writers[random.below(2)];
        if (auto fault = edit(who, random, what)) return at(*fault);
        if (auto fault = state_fault(who)) return at(*fault);
    }

    what = "the last exchange";
    const auto exchange = [&]() -> std::optional<std::string> {
        // A writer whose moved text the other edited unaware repairs it on receipt: that
        // goes back too.
        for (int round = 0; round < 4; ++round) {
            if (auto fault = deliver(first, second)) return fault;
            if (auto fault = deliver(second, first)) return fault;
            if (first.session.peer().version_vector() == second.session.peer().version_vector()) break;
        }
        for (const Writer* who : writers) {
            if (holds_unread_content(who->session.peer()))
                return who->name + " holds content outside the document it shows";
        }
        if (!(first.session.document() == second.session.document())) {
            return "the writers differ: " + shape(first.session.document()) + " against " +
                   shape(second.session.document());
        }
        return std::nullopt;
    };
    if (auto fault = exchange()) return what + ": " + *fault;

    // What the second writes now into a text the first did not make, the first's undoing must
    // leave alone.
    what = "undoing every step of the first";
    const std::string token = "\u2042";
    std::vector<CaretPosition> places;
    for (const TextEntry& entry : second.session.projection()->texts) {
        if (entry.node.hi == RandomDocuments::id_hi) places.push_back({entry.node, entry.local.end});
    }
    if (!places.empty()) {
        const CaretPosition& place = places[random.below(places.size())];
        second.session.set_cursor(place.node, place.offset);
        if (auto typed = second.session.replace_selection(token); !typed)
            return what + ": the token was refused: " + typed.error().message();
        if (auto fault = deliver(second, first)) return what + ": " + *fault;
    }
    for (int undone = 0; undone < 200 && first.session.undo(); ++undone) {
        if (auto fault = state_fault(first)) return what + ": " + *fault;
    }
    if (!places.empty() && shape(first.session.document()).find(token) == std::string::npos)
        return what + ": the second writer's text went in " + shape(first.session.document());
    if (auto fault = exchange()) return what + ": " + *fault;
    return std::nullopt;
}

TEST(SessionTwoWritersRandom, WritersConvergeAndUndoOnlyTheirOwnSteps) {
    test::expect_seeds_hold("PENLOFT_TWO_WRITERS_SEEDS", 25, run_seed);
}

}  // namespace
}  // namespace penloft::core
