// The step every transaction runs once after its commit: the document events the commit
// recorded go to the document's event subscribers. Runs with no document lock held; takes the
// state's lock only while it takes the events.
#pragma once

#include <memory>

#include "vorn/doc/event_observer.h"
#include "vorn/doc/vorn_mutex.h"

namespace vorn {

class DocState;

void notify_after_commit(EventObserver& observer, VornMutex<DocState>& state);

}  // namespace vorn
