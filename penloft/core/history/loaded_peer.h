// LoadedPeer: an engine document held with the document read out of it and the version it was
// read or checked out at, as the window and version codes keep a document shown at a version.
// One thread at a time.
#pragma once

#include "penloft/core/model/document.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"

namespace penloft::core {

struct LoadedPeer {
    Peer peer;
    Document document;
    vorn::Frontiers version;

    // Checks the engine out at `version` for editing and reads the document there; Unreachable
    // when the engine no longer holds that version. On failure `document` and `version` stay.
    [[nodiscard]] Result<void> check_out(const vorn::Frontiers& version);
    // A copy of the engine document under a new peer id, at its latest version.
    [[nodiscard]] Result<LoadedPeer> fork() const;
    // Imports what `other` holds beyond this engine; an attached peer is put back at its
    // version, a detached one stays where it stands.
    [[nodiscard]] Result<void> pull(const vorn::VornDoc& other);
};

}  // namespace penloft::core
