/*
 * Estimates an op's encoded size from fixed costs per kind, looking at lengths just for inserts.
 * estimate_storage_size picks the kind and passes list contents, with the op's container, on to
 * list_op_size. Nothing is encoded, so the result is a guess and not a bound.
 */
#include "vorn/common/op_size.h"

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// Costs follow the kind and not the extent: a Delete counts 8 whether it removes one atom or a
// thousand.
uint64_t list_op_size(const ListOpContent& op, ContainerIdx container) {
    using L = ListOpContent;
    return op.visit(Overloaded{
                          [&](const L::Insert& insert) -> uint64_t {
                              const uint64_t len = insert.slice.atom_len();
                              // The content does not say whether its range covers text or values,
                              // so the container decides: 10 atoms count 10 in a Text and 40 in a
                              // List, however large the values are.
                              switch (container.get_type().kind()) {
                                  case ContainerType::Kind::Text:
                                      return len;
                                  case ContainerType::Kind::List:
                                  case ContainerType::Kind::MovableList:
                                      return 4 * len;
                                  default:
                                      fatal("an insert of values into a container that holds none");
                              }
                          },
                          [](const L::InsertText& text) -> uint64_t { return text.slice.size(); },
                          [](const L::Delete&) -> uint64_t { return 8; },
                          [](const L::Move&) -> uint64_t { return 8; },
                          [](const L::Set&) -> uint64_t { return 7; },
                          [](const L::StyleStart&) -> uint64_t { return 10; },
                          [](const L::StyleEnd&) -> uint64_t { return 1; },
                      });
}

}  // namespace

uint64_t estimate_storage_size(const Op& op) {
    return op.content.visit(
        Overloaded{
            [&](const ListOpContent& list) { return list_op_size(list, op.container); },
            [](const MapSet&) -> uint64_t { return 3; },
            [](const TreeOpRef&) -> uint64_t { return 8; },
            [](const FutureContent& future) -> uint64_t {
                // A future content is a variant of its own and needs a second visit; a new
                // alternative there will not compile until it has a cost here.
                return std::visit(
                    Overloaded{[](const FutureContent::Counter&) -> uint64_t { return 4; },
                               [](const FutureContent::Unknown&) -> uint64_t { return 6; }},
                    future.variant());
            },
        });
}

}  // namespace vorn
