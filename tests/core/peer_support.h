// Peers for tests: one holding a hand-built document, and edit results reduced to success or
// error so that tables of edits share one type.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "doc_shape.h"
#include "penloft/core/model/peer.h"

namespace penloft::core::test {

inline Peer peer_of(const Document& doc, vorn::PeerID peer_id = 11) {
    auto peer = Peer::from_document(doc, peer_id);
    EXPECT_TRUE(peer) << peer.error().message();
    return std::move(*peer);
}

template <class T>
Result<void> drop_value(Result<T> result) {
    if (!result) return std::unexpected(result.error());
    return {};
}

// An edit on a peer holding `before`, and the shape it must leave.
struct EditCase {
    std::string name;
    Document before;
    std::function<Result<void>(Peer&)> edit;
    std::string after;
};

inline void expect_edits(std::span<const EditCase> cases) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = peer_of(c.before);
        const auto done = c.edit(peer);
        ASSERT_TRUE(done) << done.error().message();
        const auto doc = peer.document();
        ASSERT_TRUE(doc) << doc.error().message();
        EXPECT_EQ(shape(*doc), c.after);
    }
}

}  // namespace penloft::core::test
