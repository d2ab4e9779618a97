// Nodes that came to share a ULID are parted before anything reads the document by id.
#include "penloft/core/session/session.h"

namespace penloft::core {

void Session::part_shared_ulids() {
    if (!peer_.shares_ulids()) return;
    // A failure leaves both nodes carrying the id, as the engine left them.
    (void)edit_apart([](Peer& copy) { return copy.part_shared_ulids(); });
}

}  // namespace penloft::core
