// Support for session tests: a second writer whose edits arrive as remote updates, and the check
// that the caches a session keeps by patching equal what a rebuild from its peer gives.
#pragma once

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core::test {

// A second writer who starts from the session's document.
struct Remote {
    Peer peer = Peer::create(777);
    vorn::VersionVector seen;

    explicit Remote(const Session& session) {
        EXPECT_TRUE(peer.import(*vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot())));
        seen = peer.version_vector();
    }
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
    EXPECT_EQ(layout(*session.projection()),
              layout(Projection::build(read->root, read->configuration)));
}

}  // namespace penloft::core::test
