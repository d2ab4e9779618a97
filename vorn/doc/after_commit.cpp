#include "vorn/doc/after_commit.h"

#include <array>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/document_record.h"
#include "vorn/encoding/updates_codec.h"
#include "vorn/state/doc/doc_state.h"

namespace vorn {

namespace {

// The work of the two steps, kept out of line: a commit with nothing to announce, the usual
// one, then sets up no frame for it.
[[gnu::noinline]] void deliver_taken(EventObserver& observer, std::vector<StateEvent>&& events) {
    deliver_events(observer, std::move(events));
}

[[gnu::noinline]] void emit_local_update(LocalUpdateRegistry& subscribers,
                                         VornMutex<OpLog>& op_log, IdSpan span) {
    const std::array<IdSpan, 1> spans{span};
    Result<Bytes, VornEncodeError> blob = encode_updates_blob_in_range(*op_log.lock(), spans);
    if (!blob) fatal("the updates of a committed span should encode: " + debug(blob.error()));
    subscribers.emit(SingleKey{}, std::move(*blob));
}

}  // namespace

void notify_commit(const DocumentRecord& record, std::vector<StateEvent>&& events, IdSpan span) {
    if (!events.empty()) deliver_taken(*record.observer, std::move(events));
    notify_local_update(*record.local_updates, *record.op_log, span);
}

void deliver_events(EventObserver& observer, std::vector<StateEvent> events) {
    for (StateEvent& event : events)
        observer.emit(std::move(event));
}

void notify_after_commit(EventObserver& observer, VornMutex<DocState>& state) {
    // Taken first: the guard of a temporary would stay held while the subscribers run.
    std::vector<StateEvent> events = (*state.lock()).take_events();
    deliver_events(observer, std::move(events));
}

void notify_local_update(LocalUpdateRegistry& subscribers, VornMutex<OpLog>& op_log, IdSpan span) {
    if (span.counter.start == span.counter.end || subscribers.is_empty()) return;
    emit_local_update(subscribers, op_log, span);
}

}  // namespace vorn
