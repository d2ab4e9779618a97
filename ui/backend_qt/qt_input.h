// Translation of Qt's input events into the framework's. Main thread only.
#pragma once

#include <QPointF>
#include <chrono>
#include <optional>

#include "ui/window/input_event.h"

class QKeyEvent;
class QMouseEvent;
class QWheelEvent;
class QNativeGestureEvent;
class QInputMethodEvent;

namespace ui::backend_qt {

// None for keys the framework has no name for (dead keys, unmapped media keys).
std::optional<KeyDown> key_down_from(const QKeyEvent& event);
std::optional<KeyUp> key_up_from(const QKeyEvent& event);
Wheel wheel_from(const QWheelEvent& event, int lines_per_notch);
// None for the gestures other than a pinch's zoom.
std::optional<Pinch> pinch_from(const QNativeGestureEvent& event);
// A commit and a preedit as the input method sent them together; either may be absent.
struct ImeUpdate {
    std::optional<ImeCommit> commit;
    std::optional<ImePreedit> preedit;
};
ImeUpdate ime_update_from(const QInputMethodEvent& event);

// Qt reports double clicks only, and as an extra event; this counts presses of one button that
// follow each other closely in time and place.
class ClickCounter {
public:
    ClickCounter(std::chrono::milliseconds interval, double max_distance)
        : interval_(interval), max_distance_(max_distance) {}

    // None for buttons the framework does not know.
    std::optional<MouseDown> press(const QMouseEvent& event,
                                   std::chrono::steady_clock::time_point now);
    std::optional<MouseUp> release(const QMouseEvent& event);
    MouseMove move(const QMouseEvent& event) const;

private:
    std::chrono::milliseconds interval_;
    double max_distance_;
    std::optional<MouseButton> last_button_;
    QPointF last_position_;
    std::chrono::steady_clock::time_point last_time_;
    int count_ = 0;
};

}  // namespace ui::backend_qt
