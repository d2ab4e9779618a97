// Support for session tests: the caches a session keeps by patching must equal what a rebuild
// from its peer gives; keys typed as the document view sends them; the kinds of the steps; a
// second writer whose edits arrive as remote updates.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core::test {

// The choice point a session made afresh from the peer's document finds at the same caret.
inline std::optional<AltAtCaret> fresh_alt_at_caret(const Session& session, const Document& read) {
    Session fresh = Session::from_document(read);
    if (const auto& caret = session.caret()) fresh.set_cursor(caret->node, caret->offset);
    return fresh.alt_at_caret();
}

// What differs between the session's caches and a rebuild from its peer; none when nothing.
inline std::optional<std::string> caches_fault(const Session& session) {
    const auto read = session.peer().document();
    if (!read) return "the peer holds no document";
    if (!(session.document() == *read)) {
        return "cached " + shape(session.document()) + " but the peer holds " + shape(*read);
    }
    if (entries(*session.projection()) !=
        entries(Projection::build(read->root, read->configuration))) {
        return "the projection differs from a rebuild of " + shape(*read);
    }
    if (session.revision() - session.edit_log_base() != session.edit_log().size()) {
        return "the edit log does not account for its revisions";
    }
    if (session.alt_at_caret() != fresh_alt_at_caret(session, *read)) {
        return "the choice point at the caret differs from a rebuild's in " + shape(*read);
    }
    return std::nullopt;
}

// A second writer who starts from another's document as it stands; each call of `updates`
// gives what it wrote since the last.
struct Remote {
    Peer peer;
    vorn::VersionVector seen;

    Remote(const Peer& from, vorn::PeerID id) : peer(Peer::create(id)) {
        EXPECT_TRUE(peer.import(*vorn::export_(from.doc(), vorn::ExportMode::snapshot())));
        seen = peer.version_vector();
    }
    explicit Remote(const Session& session) : Remote(session.peer(), 777) {}
    vorn::Bytes updates() {
        auto bytes = vorn::export_(peer.doc(), vorn::ExportMode::updates(seen));
        EXPECT_TRUE(bytes);
        seen = peer.version_vector();
        return *bytes;
    }
};

inline void expect_caches_in_step(const Session& session) {
    const auto read = session.peer().document();
    ASSERT_TRUE(read);
    EXPECT_EQ(shape(session.document()), shape(*read));
    EXPECT_TRUE(session.document() == *read);
    EXPECT_EQ(entries(*session.projection()),
              entries(Projection::build(read->root, read->configuration)));
    EXPECT_EQ(session.alt_at_caret(), fresh_alt_at_caret(session, *read));
}

// Each key typed on its own, followed by what the view asks after it: the dash after a hyphen,
// the heading and then the list conversion after a space.
inline void type_keys_as_view(Session& session, std::string_view keys) {
    for (const char key : keys) {
        ASSERT_TRUE(session.replace_selection(std::string(1, key)));
        if (key == '-') {
            ASSERT_TRUE(session.dash_from_hyphens());
        } else if (key == ' ') {
            const auto heading = session.heading_from_typing();
            ASSERT_TRUE(heading);
            if (!*heading) {
                ASSERT_TRUE(session.paragraph_from_typing());
            }
        }
    }
}

inline std::vector<StepKind> step_kinds(const Session& session) {
    std::vector<StepKind> kinds;
    for (const PendingStep& step : session.pending_steps())
        kinds.push_back(step.kind);
    return kinds;
}

// The caret's projected position in the session's projection.
inline uint64_t caret_position(const Session& session) {
    return session.caret_offset(*session.projection());
}

}  // namespace penloft::core::test
