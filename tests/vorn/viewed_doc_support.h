// A document of a chosen peer whose whole-document subscriber builds a value from the events
// alone, starting from the empty roots the random edits use: what subscribers saw, to compare
// with what the document holds.
#pragma once

#include "doc_event_apply_test_support.h"
#include "doc_import_test_support.h"
#include "random_edit_support.h"
#include "vorn/doc/document_record.h"

namespace vorn::random_edit {

// A document and the value its events build, starting from the empty roots.
class ViewedDoc {
public:
    explicit ViewedDoc(PeerID peer) : doc(doc_import_test::peer_doc(peer)) {
        ValueMap empty;
        for (const Root& root : roots())
            empty.emplace(root.name, default_value(root.type));
        view = VornValue::from_map(std::move(empty));
        doc->state->lock()->start_recording();
        subscription_ = doc->observer->subscribe(
            SubscriptionTarget::root(), [this](const SubscriberEvent& event) {
                for (const ContainerChange& change : event.event.changes)
                    event_apply_test::apply_change(view, change);
            });
    }
    ViewedDoc(const ViewedDoc&) = delete;
    ViewedDoc& operator=(const ViewedDoc&) = delete;

    VornDoc doc;
    VornValue view;

private:
    Subscription subscription_;
};

}  // namespace vorn::random_edit
