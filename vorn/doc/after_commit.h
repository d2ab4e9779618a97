// The document's event observer and the step every transaction runs once after its commit.
// Delivery of document events and local update bytes to subscribers is not built yet: the
// observer holds no subscribers and the step hands nothing on. Any thread; holds no lock.
#pragma once

#include <memory>

#include "vorn/common/ids.h"
#include "vorn/doc/vorn_mutex.h"

namespace vorn {

class DocState;
class OpLog;

class EventObserver {};

// Runs with no document lock held, after the commit of the changes in `span`.
void notify_after_commit(const std::shared_ptr<EventObserver>& observer, VornMutex<DocState>& state,
                         VornMutex<OpLog>& oplog, IdSpan span);

}  // namespace vorn
