/*
 * Turns Qt's events into the framework's input events, and the framework's scenes into repaints of
 * a raster window. Input enters through event(), is translated and leaves through deliver(), while
 * a requested frame runs when an update request arrives. present() compares the new scene with the
 * held one and marks only the difference, which paintEvent() then paints from the held scene. The
 * frame_requested_ flag ties these together: it tells an update that must run a frame from one
 * that only repaints.
 */
#include "ui/backend_qt/qt_window.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <cmath>

#include "ui/backend_qt/qt_input_method.h"
#include "ui/paint/scene_damage.h"

namespace ui::backend_qt {
namespace {

// URLs that are not local files are dropped and the rest keep their order. A drag of plain text or
// web links therefore gives an empty list, which the drag and drop cases in event() treat as a
// refusal.
std::vector<std::string> local_files(const QMimeData& data) {
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

}  // namespace

// The double-click interval and the drag distance are read from the desktop's settings once, here,
// and handed to the click counter.
QtWindow::QtWindow(WindowId id, DialogProvider& dialogs, const AppearanceSource& appearance,
                   std::function<void(QtWindow&)> closed)
    : id_(id),
      dialogs_(dialogs),
      appearance_(appearance),
      closed_(std::move(closed)),
      clicks_(std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval()),
              QGuiApplication::styleHints()->startDragDistance()) {}

void QtWindow::set_title(std::string_view title) {
    title_ = std::string(title);
    update_platform_title();
}

void QtWindow::set_edited(bool edited) {
    if (edited_ == edited) return;
    edited_ = edited;
    update_platform_title();
}

// Linux title bars have no edited mark of their own; the desktop convention is a leading star.
void QtWindow::update_platform_title() {
    const QString title = QString::fromStdString(title_);
    // Only the title shown gets the star. title_ stays plain, so title() never reports the mark
    // and clearing it needs no stripping.
    setTitle(edited_ ? QStringLiteral("*") + title : title);
}

Bounds QtWindow::bounds() const {
    // geometry() leaves out the window frame, so this is the content's place and size, in Qt's
    // device-independent pixels.
    const QRect content = geometry();
    return Bounds{{static_cast<float>(content.x()), static_cast<float>(content.y())},
                  {static_cast<float>(content.width()), static_cast<float>(content.height())}};
}

Size QtWindow::viewport_size() const {
    return Size{static_cast<float>(width()), static_cast<float>(height())};
}

float QtWindow::scale_factor() const {
    return static_cast<float>(devicePixelRatio());
}

void QtWindow::resize_content(Size size) {
    resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

void QtWindow::request_frame() {
    // The flag has to be set as well as the update requested: event() runs a frame only when it
    // finds the flag, and otherwise just repaints. Several requests before the next update share
    // one frame.
    frame_requested_ = true;
    requestUpdate();
}

void QtWindow::on_next_frame(std::function<void()> callback) {
    next_frame_.push_back(std::move(callback));
    request_frame();
}

void QtWindow::set_frame_callback(std::function<void()> callback) {
    frame_callback_ = std::move(callback);
}

void QtWindow::set_input_callback(std::function<void(const InputEvent&)> callback) {
    input_callback_ = std::move(callback);
}

void QtWindow::set_should_close(std::function<bool()> guard) {
    should_close_ = std::move(guard);
}

void QtWindow::set_active_callback(std::function<void(bool)> callback) {
    active_callback_ = std::move(callback);
}

bool QtWindow::is_active() const {
    return isActive();
}

void QtWindow::activate() {
    requestActivate();
}

void QtWindow::close() {
    // Makes the Close case in event() skip the should_close_ guard, which is meant for closes the
    // user asks for.
    closing_unguarded_ = true;
    QRasterWindow::close();
    // Qt sends no close event to a window that is already closing; a later request asks again.
    closing_unguarded_ = false;
}

void QtWindow::minimize() {
    showMinimized();
}

void QtWindow::zoom() {
    if (is_maximized()) {
        showNormal();
    } else {
        showMaximized();
    }
}

void QtWindow::start_move() {
    // The desktop may refuse, as offscreen platforms do; the window then stays where it is.
    (void)startSystemMove();
}

bool QtWindow::is_minimized() const {
    return windowStates().testFlag(Qt::WindowMinimized);
}

bool QtWindow::is_maximized() const {
    return windowStates().testFlag(Qt::WindowMaximized);
}

void QtWindow::set_input_method_source(std::function<std::optional<InputMethodState>()> source) {
    input_method_ = std::move(source);
    // Forgets the state told from the former source, so that a state from the new one is passed on
    // even if it equals the old.
    told_input_method_.reset();
}

void QtWindow::set_files_dropped_callback(
    std::function<void(std::vector<std::string>, Point)> callback) {
    files_dropped_ = std::move(callback);
}

// The input method follows the caret only when told that something it reads changed.
void QtWindow::tell_input_method() {
    // Qt's input method serves the focused window, so another window must not make it ask again.
    if (!input_method_ || QGuiApplication::focusWindow() != this) return;
    std::optional<InputMethodState> state = input_method_();
    if (state == told_input_method_) return;
    // Stored before update() is called, because the query that call sets off is answered from this
    // copy while the flag is set.
    told_input_method_ = std::move(state);
    telling_input_method_ = true;
    QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    telling_input_method_ = false;
}

void QtWindow::prompt(const Prompt& prompt, PromptAnswer answer) {
    // The caller's prompt is const, so a copy takes this window as its parent, replacing any
    // parent the caller set.
    Prompt attached = prompt;
    attached.parent = id_;
    dialogs_.prompt(attached, std::move(answer));
}

// Only what the new scene changes is repainted; the backing store keeps the rest.
void QtWindow::present(Scene scene) {
    QRegion damage;
    // The comparison needs both scenes, so it must finish before the new one is moved over the
    // old.
    for (const Bounds& area : damaged_areas(scene_, scene)) {
        // Whole pixels around the area, with one more for antialiased edges.
        const int left = static_cast<int>(std::floor(area.left())) - 1;
        const int top = static_cast<int>(std::floor(area.top())) - 1;
        // An area from x 10.2 to 20.5 becomes 9 to 22, a rectangle 13 wide.
        const int right = static_cast<int>(std::ceil(area.right())) + 1;
        const int bottom = static_cast<int>(std::ceil(area.bottom())) + 1;
        damage += QRect(left, top, right - left, bottom - top);
    }
    scene_ = std::move(scene);
    // Changes that lie wholly outside the window leave an empty region and ask for no repaint.
    damage &= QRect(QPoint(), size());
    if (!damage.isEmpty()) update(damage);
    // Done even when nothing was damaged, since the input method's state can change without the
    // scene changing.
    tell_input_method();
}

// A frame that input asks for is drawn as soon as the input queued before it is handled, rather
// than at the platform's next update, so that what is typed shows without waiting.
void QtWindow::deliver(const InputEvent& event) {
    if (input_callback_) input_callback_(event);
    // The flag keeps at most one such event in the queue: if five keys are handled before it
    // arrives, they share one posted update and one frame. Qt takes ownership of the posted event.
    if (frame_requested_ && !prompt_frame_posted_) {
        prompt_frame_posted_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    }
}

// Callbacks may add callbacks for the frame after, so the list is taken before it runs.
void QtWindow::run_frame() {
    auto callbacks = std::exchange(next_frame_, {});
    for (auto& callback : callbacks)
        callback();
    // The one-shot callbacks have run by now, so this callback sees whatever they changed.
    if (frame_callback_) frame_callback_();
}

// Keys, mouse, wheel, gestures, drags and input method events end here with true, even when their
// translation yields nothing to deliver. Focus, resize, update and accepted close events also go
// on to the base class, which has its own work to do for them.
bool QtWindow::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (auto key = key_down_from(*static_cast<QKeyEvent*>(event))) deliver(*key);
            return true;
        case QEvent::KeyRelease:
            if (auto key = key_up_from(*static_cast<QKeyEvent*>(event))) deliver(*key);
            return true;
        case QEvent::MouseButtonPress:
            if (auto down = clicks_.press(*static_cast<QMouseEvent*>(event),
                                          std::chrono::steady_clock::now())) {
                deliver(*down);
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (auto up = clicks_.release(*static_cast<QMouseEvent*>(event))) deliver(*up);
            return true;
        case QEvent::MouseButtonDblClick:
            // The press before it was already counted as the second click.
            return true;
        case QEvent::MouseMove:
            deliver(clicks_.move(*static_cast<QMouseEvent*>(event)));
            return true;
        case QEvent::Wheel:
            // The scroll lines are read for each event, so a changed desktop setting counts from
            // the next turn of the wheel.
            deliver(wheel_from(*static_cast<QWheelEvent*>(event),
                               QGuiApplication::styleHints()->wheelScrollLines()));
            return true;
        case QEvent::NativeGesture:
            if (auto pinch = pinch_from(*static_cast<QNativeGestureEvent*>(event))) deliver(*pinch);
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const bool focused = event->type() == QEvent::FocusIn;
            deliver(FocusChange{focused});
            if (active_callback_) active_callback_(focused);
            return QRasterWindow::event(event);
        }
        case QEvent::InputMethodQuery: {
            auto& query = *static_cast<QInputMethodQueryEvent*>(event);
            if (telling_input_method_) {
                answer_input_method_query(query, told_input_method_);
            } else {
                // A query Qt makes on its own may come at any time, so the state is worked out
                // afresh instead of taken from what was last told.
                answer_input_method_query(query, input_method_ ? input_method_() : std::nullopt);
            }
            return true;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Qt's drag enter and drag move events both derive from QDropEvent, so one cast serves
            // the two cases.
            auto* drag = static_cast<QDropEvent*>(event);
            if (!files_dropped_ || local_files(*drag->mimeData()).empty()) {
                drag->ignore();
            } else {
                drag->acceptProposedAction();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::vector<std::string> paths = local_files(*drop->mimeData());
            if (!files_dropped_ || paths.empty()) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            const QPointF at = drop->position();
            files_dropped_(std::move(paths),
                           Point{static_cast<float>(at.x()), static_cast<float>(at.y())});
            return true;
        }
        case QEvent::InputMethod: {
            const ImeUpdate update = ime_update_from(*static_cast<QInputMethodEvent*>(event));
            // One Qt event can carry both. The commit ends the former composition, so it must be
            // delivered before the preedit text that follows it.
            if (update.commit) deliver(*update.commit);
            if (update.preedit) deliver(*update.preedit);
            return true;
        }
        case QEvent::Close: {
            // The order matters: close() sets the first flag and the guard is then not asked at
            // all. A window without a guard may close.
            const bool allowed = closing_unguarded_ || !should_close_ || should_close_();
            if (!allowed) {
                // Ignoring the event is what refuses the close; the true returned only says that
                // it was dealt with.
                event->ignore();
                return true;
            }
            const bool handled = QRasterWindow::event(event);
            // Runs after the base class has had the event and only if it is still accepted, so a
            // refused close never reaches the owner.
            if (event->isAccepted()) closed_(*this);
            return handled;
        }
        case QEvent::UpdateRequest:
            // Both flags are cleared before the frame runs. A callback that asks for another frame
            // sets frame_requested_ anew, and that request stays for the next update instead of
            // being wiped.
            prompt_frame_posted_ = false;
            // Qt also asks for updates to repaint what a presented scene changed; only a
            // requested frame draws, so that presenting never leads to another frame.
            if (std::exchange(frame_requested_, false)) run_frame();
            // The base class paints the marked region on this event, so a scene presented by the
            // frame just run is shown in the same pass.
            return QRasterWindow::event(event);
        default:
            break;
    }
    if (event->type() == QEvent::Resize) {
        // The window already has its new size when Qt sends this event, so the getters report the
        // new values.
        deliver(Resize{viewport_size(), scale_factor()});
    }
    return QRasterWindow::event(event);
}

// Scenes paint their own backgrounds; this shows under any part a scene leaves bare.
void QtWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Each rectangle is painted by itself with its own bounds, so two small changes in opposite
    // corners do not repaint everything between them.
    for (const QRect& rect : event->region()) {
        painter.fillRect(rect, QColor(0xf5, 0xf5, 0xf5));
        painter_.paint(
            scene_, painter,
            Bounds{{static_cast<float>(rect.x()), static_cast<float>(rect.y())},
                   {static_cast<float>(rect.width()), static_cast<float>(rect.height())}});
    }
}

void QtWindow::set_cursor_style(CursorStyle style) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (style) {
        case CursorStyle::Arrow:
            shape = Qt::ArrowCursor;
            break;
        case CursorStyle::IBeam:
            shape = Qt::IBeamCursor;
            break;
        case CursorStyle::PointingHand:
            shape = Qt::PointingHandCursor;
            break;
        case CursorStyle::ResizeLeftRight:
            shape = Qt::SizeHorCursor;
            break;
        case CursorStyle::ResizeUpDown:
            shape = Qt::SizeVerCursor;
            break;
        case CursorStyle::ClosedHand:
            shape = Qt::ClosedHandCursor;
            break;
        case CursorStyle::OpenHand:
            shape = Qt::OpenHandCursor;
            break;
        case CursorStyle::OperationNotAllowed:
            shape = Qt::ForbiddenCursor;
            break;
    }
    // Setting the same style again leaves Qt's cursor untouched.
    if (cursor().shape() != shape) setCursor(shape);
}

}  // namespace ui::backend_qt
