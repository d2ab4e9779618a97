/*
 * Turns Qt's key, mouse, wheel and input-method events into the framework's own event values. Most
 * of it is stateless conversion, with an empty optional where the framework has no counterpart, so
 * that the caller can drop the event. `ClickCounter` is the exception: `press` records button,
 * place, time and count, and `release` reads them, so both must see the events in the order they
 * happen. Text positions change from Qt's UTF-16 units to UTF-8 bytes on the way.
 */
#include "ui/backend_qt/qt_input.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCharFormat>
#include <QWheelEvent>
#include <cmath>
#include <string_view>

#include "ui/window/utf16_offsets.h"

namespace ui::backend_qt {
namespace {

struct NamedKey {
    int qt_key;
    std::string_view name;
};

// Searched before any other rule in `key_name`. Several Qt codes may share a name: shift with tab
// arrives as Backtab and is still "tab", with shift reported among the modifiers, and both enter
// keys are "enter".
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Return, "enter"},    {Qt::Key_Enter, "enter"},       {Qt::Key_Escape, "escape"},
    {Qt::Key_Tab, "tab"},         {Qt::Key_Backtab, "tab"},       {Qt::Key_Backspace, "backspace"},
    {Qt::Key_Delete, "delete"},   {Qt::Key_Insert, "insert"},     {Qt::Key_Home, "home"},
    {Qt::Key_End, "end"},         {Qt::Key_PageUp, "pageup"},     {Qt::Key_PageDown, "pagedown"},
    {Qt::Key_Left, "left"},       {Qt::Key_Right, "right"},       {Qt::Key_Up, "up"},
    {Qt::Key_Down, "down"},       {Qt::Key_Space, "space"},       {Qt::Key_Shift, "shift"},
    {Qt::Key_Control, "control"}, {Qt::Key_Alt, "alt"},           {Qt::Key_AltGr, "alt"},
    {Qt::Key_Meta, "platform"},   {Qt::Key_Super_L, "platform"},  {Qt::Key_Super_R, "platform"},
    {Qt::Key_Menu, "menu"},       {Qt::Key_CapsLock, "capslock"},
};

// Names a key in four steps: the table, the function keys, Latin-1 codes, then the text the key
// typed. The same function serves presses and releases, so both sides follow one naming scheme.
std::optional<std::string> key_name(const QKeyEvent& event) {
    const int key = event.key();
    for (const auto& named : kNamedKeys) {
        if (named.qt_key == key) return std::string(named.name);
    }
    // Relies on Qt numbering the function keys without gaps: F12 is eleven past F1 and gives
    // "f12".
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return "f" + std::to_string(key - Qt::Key_F1 + 1);
    // Qt's codes for printable Latin-1 keys are the upper-case characters themselves.
    if (key > 0x20 && key <= 0xff && key != 0x7f) {
        // Lower case keeps the name free of shift: the A key is "a" either way, while `typed_text`
        // keeps the "A".
        return QString(QChar(key)).toLower().toStdString();
    }
    // Judged by its first character, which outside the BMP is two UTF-16 units.
    const QString text = event.text();
    const QList<uint> characters = text.toUcs4();
    // Keys outside Latin-1, such as Cyrillic letters, get their name here. A key that types
    // nothing, or a control character first, has no name.
    if (!characters.isEmpty() && QChar::isPrint(static_cast<char32_t>(characters.front())))
        return text.toLower().toStdString();
    return std::nullopt;
}

// Control characters come with ctrl held and with keys such as enter; they type nothing.
std::string typed_text(const QKeyEvent& event) {
    QString text = event.text();
    // Ctrl with A may deliver the character 0x01, which is removed here; the event then carries
    // the key "a" and an empty text.
    text.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    return text.toStdString();
}

Modifiers modifiers_from(Qt::KeyboardModifiers flags) {
    return Modifiers{.control = flags.testFlag(Qt::ControlModifier),
                     .alt = flags.testFlag(Qt::AltModifier),
                     .shift = flags.testFlag(Qt::ShiftModifier),
                     .platform = flags.testFlag(Qt::MetaModifier),
                     .function = false};
}

std::optional<MouseButton> button_from(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::left;
        case Qt::RightButton:
            return MouseButton::right;
        case Qt::MiddleButton:
            return MouseButton::middle;
        case Qt::BackButton:
            return MouseButton::back;
        case Qt::ForwardButton:
            return MouseButton::forward;
        // Extra buttons beyond these five make `press` and `release` return nothing.
        default:
            return std::nullopt;
    }
}

Point point_from(QPointF point) {
    return Point{static_cast<float>(point.x()), static_cast<float>(point.y())};
}

// `utf16_start` and `length` come from the input method and are clamped to the text.
TextRange byte_range(const std::string& utf8, int utf16_start, int length) {
    // Negative values count as 0 before the cast, which would otherwise turn them into huge
    // offsets. Start and end are converted separately, since a UTF-16 unit has no fixed width in
    // UTF-8: for characters of three bytes each, start 2 and length 2 give bytes 6 to 12.
    const size_t start =
        utf8_offset_from_utf16(utf8, static_cast<size_t>(std::max(utf16_start, 0)));
    const size_t end = utf8_offset_from_utf16(utf8, static_cast<size_t>(std::max(utf16_start, 0)) +
                                                        static_cast<size_t>(std::max(length, 0)));
    return TextRange{start, end};
}

}  // namespace

std::optional<KeyDown> key_down_from(const QKeyEvent& event) {
    auto name = key_name(event);
    if (!name) return std::nullopt;
    return KeyDown{.key = std::move(*name),
                   .modifiers = modifiers_from(event.modifiers()),
                   .text = typed_text(event),
                   .is_repeat = event.isAutoRepeat()};
}

std::optional<KeyUp> key_up_from(const QKeyEvent& event) {
    auto name = key_name(event);
    if (!name) return std::nullopt;
    return KeyUp{.key = std::move(*name), .modifiers = modifiers_from(event.modifiers())};
}

Wheel wheel_from(const QWheelEvent& event, int lines_per_notch) {
    ScrollDelta delta;
    // Touchpads and similar devices may report exact pixels, which are preferred; an ordinary
    // wheel leaves this null and is measured by its angle.
    if (!event.pixelDelta().isNull()) {
        delta = ScrollDelta{.in_pixels = true,
                            .x = static_cast<float>(event.pixelDelta().x()),
                            .y = static_cast<float>(event.pixelDelta().y())};
    } else {
        // One notch of a wheel is 120 eighths of a degree.
        const float lines = static_cast<float>(lines_per_notch) / 120.0f;
        // With three lines per notch, a full notch of 120 scrolls 3 lines and a finer step of 40
        // scrolls 1, so fractions of a notch are kept.
        delta = ScrollDelta{.in_pixels = false,
                            .x = static_cast<float>(event.angleDelta().x()) * lines,
                            .y = static_cast<float>(event.angleDelta().y()) * lines};
    }
    return Wheel{.position = point_from(event.position()),
                 .delta = delta,
                 .modifiers = modifiers_from(event.modifiers())};
}

ImeUpdate ime_update_from(const QInputMethodEvent& event) {
    ImeUpdate update;
    if (!event.commitString().isEmpty())
        update.commit = ImeCommit{event.commitString().toStdString()};
    const std::string preedit = event.preeditString().toStdString();
    ImePreedit result{.text = preedit, .cursor = std::nullopt, .selected = std::nullopt};
    for (const auto& attribute : event.attributes()) {
        // A length of 0 is Qt's way to say the cursor is hidden, so the preedit then has no
        // cursor.
        if (attribute.type == QInputMethodEvent::Cursor && attribute.length > 0) {
            result.cursor = byte_range(preedit, attribute.start, 0).start;
        } else if (attribute.type == QInputMethodEvent::TextFormat && attribute.length > 0 &&
                   !result.selected) {
            const auto format = qvariant_cast<QTextFormat>(attribute.value).toCharFormat();
            // Input methods mark the part being converted by its look. A plain single underline
            // without background is ordinary preedit text; the first range that looks different is
            // taken as the selected one, and later ones are ignored.
            if (format.underlineStyle() != QTextCharFormat::SingleUnderline ||
                format.background().style() != Qt::NoBrush) {
                result.selected = byte_range(preedit, attribute.start, attribute.length);
            }
        }
    }
    // A commit alone ends the composition; Qt marks that by an empty preedit either way.
    if (!preedit.empty() || !update.commit) update.preedit = std::move(result);
    return update;
}

std::optional<MouseDown> ClickCounter::press(const QMouseEvent& event,
                                             std::chrono::steady_clock::time_point now) {
    const auto button = button_from(event.button());
    if (!button) return std::nullopt;
    const QPointF offset = event.position() - last_position_;
    // Time and distance are measured from the previous press, not the first of the series. With an
    // interval of 400 ms, presses at 0, 300 and 600 ms count 1, 2, 3, and one at 1100 ms starts
    // again at 1. Before the first press `last_button_` is empty and equals no button.
    const bool continues = last_button_ == button && now - last_time_ <= interval_ &&
                           std::hypot(offset.x(), offset.y()) <= max_distance_;
    count_ = continues ? count_ + 1 : 1;
    // Recorded even when the series breaks, since this press may begin the next one.
    last_button_ = button;
    last_position_ = event.position();
    last_time_ = now;
    return MouseDown{.button = *button,
                     .position = point_from(event.position()),
                     .modifiers = modifiers_from(event.modifiers()),
                     .click_count = count_};
}

std::optional<MouseUp> ClickCounter::release(const QMouseEvent& event) {
    const auto button = button_from(event.button());
    if (!button) return std::nullopt;
    // Carries the count of the press it ends. If another button was pressed in between, that count
    // belongs to the other button and this release reports 1.
    return MouseUp{.button = *button,
                   .position = point_from(event.position()),
                   .modifiers = modifiers_from(event.modifiers()),
                   .click_count = last_button_ == button ? std::max(count_, 1) : 1};
}

MouseMove ClickCounter::move(const QMouseEvent& event) const {
    std::optional<MouseButton> pressed;
    // The order is the priority: with left and right both held, the move reports left.
    for (auto candidate :
         {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::BackButton, Qt::ForwardButton}) {
        if (event.buttons().testFlag(candidate)) {
            pressed = button_from(candidate);
            break;
        }
    }
    return MouseMove{.position = point_from(event.position()),
                     .modifiers = modifiers_from(event.modifiers()),
                     .pressed_button = pressed};
}

}  // namespace ui::backend_qt
