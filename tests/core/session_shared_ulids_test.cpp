// One writer deletes a paragraph break that another, at the same time, forks into a choice
// point. Undoing the deletion brings the break back as a new node with the old ULID while the
// fork keeps the old node alive. Whichever order the updates arrive in, each ULID must end on
// one node, nothing either writer typed may go, both must end with one document, and edits by
// ULID afterwards must reach the node the session shows.
#include <algorithm>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

struct Writer {
    Session session;
    // What the other writer has been handed of this one's updates.
    vorn::VersionVector delivered;

    vorn::Bytes updates() {
        auto bytes = vorn::export_(session.peer().doc(), vorn::ExportMode::updates(delivered));
        EXPECT_TRUE(bytes);
        delivered = session.peer().version_vector();
        return bytes.value_or(vorn::Bytes{});
    }
};

void deliver(Writer& from, Writer& to) {
    ASSERT_TRUE(to.session.apply_remote(from.updates(), std::nullopt));
}

// The ULIDs that more than one node of the document carries.
std::set<Ulid> shared_ids(const Document& doc) {
    std::set<Ulid> seen;
    std::set<Ulid> shared;
    std::vector<const DocNode*> pending{&doc.root};
    while (!pending.empty()) {
        const DocNode* node = pending.back();
        pending.pop_back();
        if (!seen.insert(node->id()).second) shared.insert(node->id());
        if (const auto* children = node->children()) {
            for (const DocNode& child : *children)
                pending.push_back(&child);
        }
    }
    return shared;
}

void type_at_end_of(Session& session, const Ulid& node, std::string_view text) {
    const auto span = node_span(session.projection()->texts, node);
    ASSERT_TRUE(span);
    session.place_caret(span->end, false);
    ASSERT_TRUE(session.replace_selection(text));
}

enum class Arrival { BeforeTheUndo, AfterTheUndo, BothWaysAtOnce };

TEST(SessionSharedUlids, UndoingADeletionThatAForkKeptAliveLeavesOneNodePerUlid) {
    const std::pair<const char*, Arrival> cases[] = {
        {"the fork arrives before the undo", Arrival::BeforeTheUndo},
        {"the fork arrives after the undo", Arrival::AfterTheUndo},
        {"both writers mend at the same time", Arrival::BothWaysAtOnce},
    };
    for (const auto& [name, arrival] : cases) {
        SCOPED_TRACE(name);
        Writer first{Session::from_document(document(seq(
                         1, {text(2, "one"), para(3), text(4, "two"), para(5), text(6, "three")}))),
                     {}};
        auto opened =
            Session::open(*vorn::export_(first.session.peer().doc(), vorn::ExportMode::snapshot()),
                          std::nullopt, std::nullopt, std::nullopt);
        ASSERT_TRUE(opened);
        Writer second{std::move(*opened), {}};
        first.delivered = first.session.peer().version_vector();
        second.delivered = second.session.peer().version_vector();

        // The first deletes "e" through "t", and the break with them; the second forks "one",
        // the break and "tw", moving the break into the fork's first take.
        first.session.move_caret(std::nullopt, 2, 5, true);
        ASSERT_TRUE(first.session.delete_backward(1));
        second.session.move_caret(std::nullopt, 0, 7, true);
        ASSERT_TRUE(second.session.fork());
        type_at_end_of(second.session, id(6), "!");

        if (arrival == Arrival::BeforeTheUndo) deliver(second, first);
        ASSERT_TRUE(first.session.undo());
        type_at_end_of(first.session, id(2), "?");
        if (arrival == Arrival::BothWaysAtOnce) {
            const vorn::Bytes from_first = first.updates();
            const vorn::Bytes from_second = second.updates();
            ASSERT_TRUE(first.session.apply_remote(from_second, std::nullopt));
            ASSERT_TRUE(second.session.apply_remote(from_first, std::nullopt));
            EXPECT_TRUE(shared_ids(first.session.document()).empty());
            EXPECT_TRUE(shared_ids(second.session.document()).empty());
        }
        deliver(second, first);
        deliver(first, second);
        deliver(second, first);

        const Document& mended = first.session.document();
        EXPECT_TRUE(shared_ids(mended).empty()) << shape(mended);
        EXPECT_EQ(second.session.document(), mended);
        const std::string both = shape(mended);
        EXPECT_NE(both.find("!"), std::string::npos) << both;
        EXPECT_NE(both.find("?"), std::string::npos) << both;
        expect_caches_in_step(first.session);
        expect_caches_in_step(second.session);

        // Deleting the break that undo brought back acts on the node the session shows.
        const auto shown = first.session.projection();
        const auto restored = std::ranges::find_if(shown->markers, [&](const MarkerEntry& m) {
            return first.session.enclosing_alts(m.node).empty();
        });
        ASSERT_NE(restored, shown->markers.end());
        first.session.move_caret(std::nullopt, restored->global.start, restored->global.end, true);
        ASSERT_TRUE(first.session.delete_backward(1));
        expect_caches_in_step(first.session);
        deliver(first, second);
        EXPECT_EQ(second.session.document(), first.session.document());
        expect_caches_in_step(second.session);
    }
}

}  // namespace
}  // namespace penloft::core
