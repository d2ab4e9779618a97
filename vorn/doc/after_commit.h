// The step every transaction runs once after its commit: the document events the commit
// recorded go to the document's event subscribers, then the committed change, as an updates
// blob, to its local-update subscribers. Runs with no document lock held; takes the state's
// lock only while it takes the events and the op log's only while it writes the blob.
#pragma once

#include "vorn/common/ids.h"
#include "vorn/doc/commit_notices.h"
#include "vorn/doc/event_observer.h"
#include "vorn/doc/vorn_mutex.h"

namespace vorn {

class DocState;
class OpLog;

// The state's pending events to the observer; also what a checkout or an import runs.
void notify_after_commit(EventObserver& observer, VornMutex<DocState>& state);
// The blob of `span`, the same bytes as exporting the updates of that span, to the
// subscribers. Builds nothing when nobody ever subscribed or the span is empty.
void notify_local_update(LocalUpdateRegistry& subscribers, VornMutex<OpLog>& op_log, IdSpan span);

}  // namespace vorn
