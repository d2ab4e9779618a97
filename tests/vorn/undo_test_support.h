// A document of a chosen peer with an undo manager on it, a clock the test sets, and short
// edits of its root text that commit at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/undo/undo_manager.h"

namespace vorn::undo_test {

using doc_import_test::A;
using doc_import_test::B;
using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using richtext::PosUnit;

inline std::string text_of(const VornDoc& doc) {
    return std::string(get_text(doc, "t").get_value().as_string());
}

// Brings `to` up to date with everything `from` holds.
inline void sync(const VornDoc& from, const VornDoc& to) {
    ASSERT_TRUE(import(to, updates_since(from, doc_import_test::vv_of(to))).has_value());
}

struct UndoDoc {
    explicit UndoDoc(PeerID peer = A) : doc(peer_doc(peer)), undo(doc) {
        undo.set_clock([this] { return now; });
    }

    // Appends to the root text "t" and commits.
    void type(std::string_view text) {
        const TextHandler t = get_text(doc, "t");
        ASSERT_TRUE(t.insert(t.len(), text, PosUnit::Unicode).has_value());
        commit_with(doc, CommitOptions{});
    }
    std::string text() const { return text_of(doc); }

    VornDoc doc;
    UndoManager undo;
    int64_t now = 1'000'000;
};

}  // namespace vorn::undo_test
