/*
 * Sets up the document view, resolves what each column shows, and runs the caret's blink. A column
 * resolves to its stack panel or the compare column while that exists, and otherwise to the main
 * text. The blink is a timer task that steps through the view's weak handle and ends itself;
 * frames then restart it if it had only paused. The geometry, layout, reveal and cache cells are
 * held by shared pointer.
 */
#include "penloft/canvas/document/document_view.h"

#include <chrono>

#include "penloft/canvas/clipboard/framework_clipboard.h"
#include "penloft/canvas/document/view_input_handler.h"
#include "ui/window/window.h"

namespace penloft::canvas::document {

DocumentView::DocumentView(core::Session session, ElementStyle style, ui::Context<DocumentView>& cx)
    : DocumentView(std::move(session), std::nullopt, std::move(style), cx) {}

// The kept text is built from session_, not from the parameter, which has been moved from by then;
// session_ must therefore stay declared before kept_.
DocumentView::DocumentView(core::Session session, std::optional<shared::DocumentText> opening_text,
                           ElementStyle style, ui::Context<DocumentView>& cx)
    : session_(std::move(session)),
      kept_(opening_text ? shared::spans::KeptText(session_, std::move(*opening_text))
                         : shared::spans::KeptText(session_)),
      style_(std::move(style)),
      focus_handle_(ui::FocusHandle::create()),
      checker_(std::make_shared<NoChecker>()),
      clipboard_(std::make_shared<FrameworkClipboard>()),
      geometry_(std::make_shared<FrameGeometry>()),
      layout_(std::make_shared<ElementLayout>()),
      reveal_(std::make_shared<RevealRequests>()),
      last_width_(std::make_shared<std::optional<float>>()),
      shape_cache_(std::make_shared<ShapeCache>()),
      spell_cache_(std::make_shared<SpellingCache>()) {
    reveal_->caret = true;
    input_handler_ = std::make_shared<ViewInputHandler>(cx.weak_entity());
    // The first answer is recorded without an event.
    (void)comments_.track(session_.caret(), session_.document().anchors);
    restart_blink(cx);
}

DocumentView::DocumentView(DocumentView&&) noexcept = default;
DocumentView& DocumentView::operator=(DocumentView&&) noexcept = default;
DocumentView::~DocumentView() = default;

void DocumentView::set_checker(std::shared_ptr<WordChecker> checker, ui::Context<DocumentView>& cx) {
    // A checker that could not be opened leaves the marks off.
    if (!checker) {
        // Keeps checker_ non-null, so that other methods can call it directly.
        checker = std::make_shared<NoChecker>();
        set_spelling(false, cx);
    }
    checker_ = std::move(checker);
    // The old checker's answers may share the new one's generation: none of them may stay.
    spell_cache_ = std::make_shared<SpellingCache>();
    layout_->spell_state = {};
    // Ends the sweep begun under the old checker; while the task is set, sweeping() stays true.
    sweep_task_.reset();
    cx.notify();
}

void DocumentView::set_clipboard(std::shared_ptr<ClipboardProvider> clipboard) {
    clipboard_ = std::move(clipboard);
}

const SharedShown& DocumentView::main_text() const {
    if (popup_ && popup_->preview) return popup_->preview;
    return shown();
}

ColumnView DocumentView::column_view() const { return column_view(column_); }

// A stack or second column that is no longer there falls back to the main one. The panel pointer
// is borrowed from the stack and must not be kept across a change of it.
ColumnView DocumentView::column_view(const Column& column) const {
    if (column.kind == ColumnKind::Stack && stack_) {
        if (const auto* panel = stack_->panel_of(column.take)) {
            return {panel->text, panel->projection, panel->configuration, panel};
        }
    }
    if (column.kind == ColumnKind::Second && second_) {
        return {second_->shown, second_->projection, second_->configuration, nullptr};
    }
    return {main_text(), session_.projection(), std::nullopt, nullptr};
}

// Worked out afresh at each call, so it can be ahead of reported_comment(), which holds the last
// tracked answer. The qualifier is needed because this method's name hides the free function.
std::optional<core::Ulid> DocumentView::comment_at_caret() const {
    return document::comment_at_caret(comments_.pinned(), session_.caret(),
                                      session_.document().anchors);
}

void DocumentView::restart_blink(ui::Context<DocumentView>& cx) {
    blink_phase_ = true;
    blink_ = BlinkState::Blinking;
    blink_task_ = cx.spawn([](ui::WeakEntity<DocumentView> view, ui::AsyncApp app) -> ui::Task<void> {
        for (int flip = 0;; ++flip) {
            co_await app.foreground().timer(kBlinkInterval);
            // Stays false when the view is gone and the update does not run, which ends the loop.
            bool more = false;
            auto flipped = view.update(app.app(), [&](DocumentView& self, ui::Context<DocumentView>& c) {
                more = self.blink_step(flip, c);
            });
            if (!flipped || !more) co_return;
        }
    });
}

// Flips 0 to 18 toggle the phase and flip 19 stops, so 20 intervals of 500 ms make a run of 10
// seconds. After 19 toggles the caret is hidden, and the last step shows it again. Before the
// first frame has recorded a window, the caret counts as not held and the blink pauses.
bool DocumentView::blink_step(int flip, ui::Context<DocumentView>& cx) {
    // Dimmed in an inactive window or without the keys, the caret shows no phase: nothing to do
    // until a frame finds it held again.
    ui::Window* window = blink_window_ ? cx.app().find_window(*blink_window_) : nullptr;
    const bool held = window && window->is_active() && focus_handle_.is_focused(window->focus());
    if (!held || flip + 1 >= kBlinkFlips) {
        blink_ = held ? BlinkState::Resting : BlinkState::Paused;
        if (!blink_phase_) {
            blink_phase_ = true;
            cx.notify();
        }
        return false;
    }
    blink_phase_ = !blink_phase_;
    cx.notify();
    return true;
}

void DocumentView::keep_blink_with(ui::Window& window, ui::Context<DocumentView>& cx) {
    blink_window_ = window.id();
    // Only a paused blink resumes here. Restarting a resting one would let any frame set an idle
    // window blinking again.
    if (blink_ == BlinkState::Paused && window.is_active() &&
        focus_handle_.is_focused(window.focus())) {
        restart_blink(cx);
    }
}

}  // namespace penloft::canvas::document
