/*
 * Writes seeded random documents into a peer and checks that this peer, and a second one that
 * imports its exported snapshot, both give back an equal document.
 */
#include <gtest/gtest.h>

#include "doc_shape.h"
#include "penloft/core/model/peer.h"
#include "random_documents.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

TEST(PeerRoundTrip, RandomDocumentsComeBackEqualFromAPeerAndFromItsSnapshot) {
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        test::RandomDocuments random(seed);
        const Document doc = random.make(1 + random.below(12));
        auto peer = Peer::from_document(doc, seed);
        ASSERT_TRUE(peer) << peer.error().message();
        const auto back = peer->document();
        ASSERT_TRUE(back) << back.error().message();
        // Shapes are compared first so that a mismatch is reported as two readable strings.
        ASSERT_EQ(test::shape(*back), test::shape(doc));
        ASSERT_EQ(*back, doc);
        // Seeds run from 1 to 60, so the ids 1001 to 1060 never equal a writer's.
        Peer reloaded = Peer::create(seed + 1000);
        ASSERT_TRUE(reloaded.import(*vorn::export_(peer->doc(), vorn::ExportMode::snapshot())));
        ASSERT_EQ(reloaded.document(), doc);
    }
}

}  // namespace
}  // namespace penloft::core
