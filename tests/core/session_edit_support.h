// Checks for session tests: the caches a session keeps by patching must equal what a rebuild
// from its peer gives.
#pragma once

#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/session/session.h"

namespace penloft::core::test {

inline void expect_caches_in_step(const Session& session) {
    const auto read = session.peer().document();
    ASSERT_TRUE(read);
    EXPECT_EQ(shape(session.document()), shape(*read));
    EXPECT_TRUE(session.document() == *read);
    EXPECT_EQ(layout(*session.projection()),
              layout(Projection::build(read->root, read->configuration)));
}

}  // namespace penloft::core::test
