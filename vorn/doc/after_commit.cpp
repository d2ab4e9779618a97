#include "vorn/doc/after_commit.h"

namespace vorn {

void notify_after_commit(const std::shared_ptr<EventObserver>&, VornMutex<DocState>&,
                         VornMutex<OpLog>&, IdSpan) {}

}  // namespace vorn
