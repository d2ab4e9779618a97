// The document view's DocumentText kept in step with its editing session at the cost of the
// edits rather than of the document: the text handed out last stays as it is for whoever still
// reads it, and the one handed out before it, once nobody else holds it, is brought forward in
// place by the session's recorded changes and handed out next. Main thread, with the session.
#pragma once

#include <cstdint>
#include <memory>

#include "penloft/core/session/session.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::shared::spans {

class KeptText {
public:
    // The text of the session's document as it stands now.
    explicit KeptText(const core::Session& session);
    // Over `text`, made already from the session's document as it stands now.
    KeptText(const core::Session& session, DocumentText text);

    const std::shared_ptr<const DocumentText>& text() const { return shown_.text; }
    // The session's revision `text()` shows.
    uint64_t revision() const { return shown_.revision; }

    // Brought up to the session's revision: the same text when nothing changed; else a new one
    // edited from the text handed out last where the recorded changes can be replayed, else
    // built anew.
    void refresh(const core::Session& session);

private:
    struct Held {
        std::shared_ptr<const DocumentText> text;
        // The same text, writable: every text here is made here, never as a const object.
        DocumentText* writable = nullptr;
        uint64_t revision = 0;
    };
    static Held make(DocumentText text, uint64_t revision);
    // The spare brought up to `session` and edited from the shown text; false unless nobody
    // else holds it, the session's record reaches back to it and the record replays on it.
    bool bring_spare_forward(const core::Session& session);

    Held shown_;
    // The text handed out before the shown one, at an earlier revision.
    Held spare_;
};

}  // namespace penloft::shared::spans
