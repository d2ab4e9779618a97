// Input to a real window as the window system sends it: keys with the text they type, and the
// pointer's moves, presses and releases.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "ui/core/geometry.h"

namespace penloft::app::testing {

// A key as the window system reports it: Qt's key, the modifiers, and the text it types.
struct Key {
    int qt_key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

inline Key ctrl(int qt_key) {
    return {qt_key, Qt::ControlModifier};
}
inline Key shift(int qt_key) {
    return {qt_key, Qt::ShiftModifier};
}
inline Key typed(char c) {
    int key = static_cast<int>(c);
    if (c >= 'a' && c <= 'z') key = Qt::Key_A + (c - 'a');
    return {key, Qt::NoModifier, QString(QChar(c))};
}

inline void send_key(QWindow& window, QEvent::Type type, const Key& key) {
    QKeyEvent event(type, key.qt_key, key.modifiers, key.text);
    QCoreApplication::sendEvent(&window, &event);
}
inline void send_key(QWindow& window, const Key& key) {
    send_key(window, QEvent::KeyPress, key);
    send_key(window, QEvent::KeyRelease, key);
}

// `type` is a press, a release or a move; `held` the buttons down after it.
inline void send_pointer(QWindow& window, QEvent::Type type, ui::Point point,
                         Qt::MouseButton button = Qt::NoButton,
                         Qt::MouseButtons held = Qt::NoButton) {
    const QPointF at(point.x, point.y);
    QMouseEvent event(type, at, window.mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &event);
}

}  // namespace penloft::app::testing
