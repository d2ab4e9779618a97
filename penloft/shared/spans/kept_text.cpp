/*
 * Holds two texts, the shown one and a spare handed out before it. A refresh first tries to
 * rewrite the spare in place and swap the two. Failing that, it derives a new text from the shown
 * one and the recorded splices, or else builds one from the document; the old shown text then
 * becomes the spare.
 */
#include "penloft/shared/spans/kept_text.h"

#include <atomic>
#include <optional>
#include <span>
#include <utility>

#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/spans/refresh.h"

namespace penloft::shared::spans {

namespace {

DocumentText built(const core::Session& session) {
    const core::Document& document = session.document();
    return alternatives::text_of(document.root, document.configuration, document.marks);
}

}  // namespace

KeptText::Held KeptText::make(DocumentText text, uint64_t revision) {
    auto made = std::make_shared<DocumentText>(std::move(text));
    // Taken before the move below, which leaves `made` empty.
    DocumentText* writable = made.get();
    return {std::move(made), writable, revision};
}

KeptText::KeptText(const core::Session& session) {
    shown_ = make(built(session), session.revision());
}

KeptText::KeptText(const core::Session& session, DocumentText text) {
    shown_ = make(std::move(text), session.revision());
}

bool KeptText::bring_spare_forward(const core::Session& session) {
    // A use count of 1 means only `spare_` holds the text. A spare newer than the shown text would
    // make the subtraction for `behind` wrap around.
    if (!spare_.text || spare_.text.use_count() != 1 || spare_.revision > shown_.revision)
        return false;
    // A holder on another thread may have let go just now: its reads come before these writes.
    std::atomic_thread_fence(std::memory_order_acquire);
    const auto splices = splices_since(session, spare_.revision);
    if (!splices) return false;
    const std::span<const TextSplice> all(*splices);
    // One splice stands for one revision: with the spare at 5, the shown text at 7 and the session
    // at 8, the first two splices reach the shown text and the third goes beyond it.
    const size_t behind = shown_.revision - spare_.revision;
    if (behind > all.size()) return false;
    const auto& marks = session.document().marks;
    DocumentText& text = *spare_.writable;
    std::optional<std::pair<size_t, size_t>> changed;
    // Replayed in two parts so that `changed` covers only the blocks that differ from the shown
    // text, not those the spare was merely behind on.
    if (apply_in_place(text, all.first(behind), marks))
        changed = apply_in_place(text, all.subspan(behind), marks);
    if (!changed) {
        // A failed replay may have left the text half edited, so it is dropped and never becomes
        // the shown one.
        spare_ = {};
        return false;
    }
    text.edited = EditedFrom(shown_.text.get(), changed->first, changed->second);
    spare_.revision = session.revision();
    return true;
}

void KeptText::refresh(const core::Session& session) {
    if (shown_.revision == session.revision()) return;
    if (bring_spare_forward(session)) {
        std::swap(shown_, spare_);
        return;
    }
    std::optional<DocumentText> next;
    if (const auto splices = splices_since(session, shown_.revision))
        next = apply(*shown_.text, *splices, session.document().marks);
    if (!next) next = built(session);
    spare_ = std::exchange(shown_, make(std::move(*next), session.revision()));
}

}  // namespace penloft::shared::spans
