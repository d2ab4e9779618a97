#include "ui/backend_qt/qt_window.h"

#include <QGuiApplication>
#include <QInputMethodQueryEvent>
#include <QPainter>
#include <QStyleHints>

namespace ui::backend_qt {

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
    setTitle(edited_ ? QStringLiteral("*") + title : title);
}

Bounds QtWindow::bounds() const {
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
    requestUpdate();
}

void QtWindow::on_next_frame(std::function<void()> callback) {
    next_frame_.push_back(std::move(callback));
    requestUpdate();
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
    closing_unguarded_ = true;
    QRasterWindow::close();
    // Qt sends no close event to a window that is already closing; a later request asks again.
    closing_unguarded_ = false;
}

void QtWindow::prompt(const Prompt& prompt, PromptAnswer answer) {
    dialogs_.prompt(prompt, std::move(answer));
}

void QtWindow::present(Scene scene) {
    scene_ = std::move(scene);
    update();
}

void QtWindow::deliver(const InputEvent& event) {
    if (input_callback_) input_callback_(event);
}

// Callbacks may add callbacks for the frame after, so the list is taken before it runs.
void QtWindow::run_frame() {
    auto callbacks = std::exchange(next_frame_, {});
    for (auto& callback : callbacks)
        callback();
    if (frame_callback_) frame_callback_();
}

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
            deliver(wheel_from(*static_cast<QWheelEvent*>(event),
                               QGuiApplication::styleHints()->wheelScrollLines()));
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const bool focused = event->type() == QEvent::FocusIn;
            deliver(FocusChange{focused});
            if (active_callback_) active_callback_(focused);
            return QRasterWindow::event(event);
        }
        case QEvent::InputMethodQuery: {
            auto* query = static_cast<QInputMethodQueryEvent*>(event);
            if (query->queries().testFlag(Qt::ImEnabled)) query->setValue(Qt::ImEnabled, true);
            query->accept();
            return true;
        }
        case QEvent::InputMethod: {
            const ImeUpdate update = ime_update_from(*static_cast<QInputMethodEvent*>(event));
            if (update.commit) deliver(*update.commit);
            if (update.preedit) deliver(*update.preedit);
            return true;
        }
        case QEvent::Close: {
            const bool allowed = closing_unguarded_ || !should_close_ || should_close_();
            if (!allowed) {
                event->ignore();
                return true;
            }
            const bool handled = QRasterWindow::event(event);
            if (event->isAccepted()) closed_(*this);
            return handled;
        }
        case QEvent::UpdateRequest:
            run_frame();
            return QRasterWindow::event(event);
        default:
            break;
    }
    if (event->type() == QEvent::Resize) {
        deliver(Resize{viewport_size(), scale_factor()});
    }
    return QRasterWindow::event(event);
}

// Scenes paint their own backgrounds; this shows under any part a scene leaves bare.
void QtWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), QColor(0xf5, 0xf5, 0xf5));
    painter_.paint(scene_, painter);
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
    if (cursor().shape() != shape) setCursor(shape);
}

}  // namespace ui::backend_qt
