// Rebuilding the engine document of an opened file: its snapshot is imported and checked out
// at the version the history names, and accepted only where it holds the readable text saved
// beside it; otherwise the document opens from that text with a notice. Calling thread.
#pragma once

#include <optional>

#include "penloft/core/model/peer.h"
#include "penloft/core/storage/loaded.h"

namespace penloft::core::storage {

struct Restored : Loaded {
    // The restored engine document under a fresh peer id, attached at its latest version or
    // detached at the history's; none when the session is to be built from `file` alone.
    std::optional<Peer> peer;
};

// Never fails: a snapshot that does not import or read, or that holds the text at no version
// it offers, drops the history and sets `recovery`. For a file whose text is damaged the
// engine's document at the saved version is the text; when there is none, `peer` is empty
// and the caller refuses the file with `text_damage`.
[[nodiscard]] Restored restore(Loaded loaded);

}  // namespace penloft::core::storage
