// The window's detached history record: a copy of the document view's engine document that can
// be checked out at any version it holds without touching the live one. Past versions and
// version codes read documents from it. Main thread only.
#pragma once

#include "penloft/core/history/loaded_peer.h"
#include "penloft/core/session/session.h"

namespace penloft::app::shell {

// A record of everything `session` holds, at its latest version.
[[nodiscard]] core::Result<core::LoadedPeer> record_of_session(const core::Session& session);
// The document at `version`; a version the record does not hold yet is pulled in from
// `session` once before giving up.
[[nodiscard]] core::Result<core::Document> document_at(core::LoadedPeer& record,
                                                       const vorn::Frontiers& version,
                                                       const core::Session& session);

}  // namespace penloft::app::shell
