// The atom counts of ops, inline, for the commit path that asks them several times per commit.
// op_atom_len and ListOpContent::atom_len give the same answers out of line. Plain functions.
#pragma once

#include <cstdint>

#include "vorn/common/op.h"

namespace vorn {

// Insert: end - start of its slice (0 when reversed); InsertText: its characters;
// Delete: |signed_len|; every other kind: 1. The typed text is asked first.
inline uint64_t list_op_atoms(const ListOpContent& list) {
    if (const auto* text = list.get<ListOpContent::InsertText>()) return text->unicode_len;
    if (const auto* del = list.get<ListOpContent::Delete>()) return del->span.span.len();
    if (const auto* insert = list.get<ListOpContent::Insert>()) return insert->slice.atom_len();
    return 1;
}

// List contents by list_op_atoms; map, tree and future contents have one atom.
inline uint64_t op_atoms(const Op& op) {
    if (const auto* list = op.content.get<ListOpContent>()) return list_op_atoms(*list);
    return 1;
}

}  // namespace vorn
