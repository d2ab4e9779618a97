// The step every transaction runs once after its commit: the document events the commit
// recorded go to the document's event subscribers, then the committed change, as an updates
// blob, to its local-update subscribers. Runs with no document lock held; the events were taken
// from the state while the commit held the transaction slot, and the op log's lock is held only
// while the blob is written.
#pragma once

#include <vector>

#include "vorn/common/ids.h"
#include "vorn/doc/commit_notices.h"
#include "vorn/doc/event_observer.h"
#include "vorn/doc/vorn_mutex.h"

namespace vorn {

class DocState;
class OpLog;
struct DocumentRecord;

// The step itself: the events of the commit that recorded `span`, then its blob.
void notify_commit(const DocumentRecord& record, std::vector<StateEvent>&& events, IdSpan span);
// Hands the events to the subscribers, oldest first.
void deliver_events(EventObserver& observer, std::vector<StateEvent> events);
// Takes the state's pending events (its lock held only meanwhile) and delivers them: what a
// checkout or an import runs while it holds the transaction slot.
void notify_after_commit(EventObserver& observer, VornMutex<DocState>& state);
// The blob of `span`, the same bytes as exporting the updates of that span, to the
// subscribers. Builds nothing when nobody ever subscribed or the span is empty.
void notify_local_update(LocalUpdateRegistry& subscribers, VornMutex<OpLog>& op_log, IdSpan span);

}  // namespace vorn
