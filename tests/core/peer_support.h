// Peers for tests: one holding a hand-built document, and edit results reduced to success or
// error so that tables of edits share one type.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace penloft::core::test
