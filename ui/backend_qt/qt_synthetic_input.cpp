/*
 * Turns a key's name into a Qt key code and the text it types, then posts a press and a release to
 * the window. qt_key_for tries the table of names, then function keys, then single printable ASCII
 * characters. An unknown name returns false before anything is posted. The events are handled when
 * Qt's event loop reaches them, not during the call.
 */
#include "ui/backend_qt/qt_synthetic_input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <optional>

#include "ui/backend_qt/qt_window.h"

namespace ui::backend_qt {
namespace {

struct NamedKey {
    std::string_view name;
    int qt_key;
    // Zero for a key that types nothing, which becomes an empty QString.
    char16_t text;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", Qt::Key_Return, u'\r'},
    {"escape", Qt::Key_Escape, 0x1b},
    {"tab", Qt::Key_Tab, u'\t'},
    {"backspace", Qt::Key_Backspace, u'\b'},
    {"delete", Qt::Key_Delete, 0x7f},
    {"space", Qt::Key_Space, u' '},
    {"left", Qt::Key_Left, 0},
    {"right", Qt::Key_Right, 0},
    {"up", Qt::Key_Up, 0},
    {"down", Qt::Key_Down, 0},
    {"home", Qt::Key_Home, 0},
    {"end", Qt::Key_End, 0},
    {"pageup", Qt::Key_PageUp, 0},
    {"pagedown", Qt::Key_PageDown, 0},
};

struct QtKey {
    int code;
    QString text;
};

std::optional<QtKey> qt_key_for(std::string_view name, bool shift) {
    for (const auto& named : kNamedKeys) {
        if (named.name == name) {
            return QtKey{named.qt_key, named.text ? QString(QChar(named.text)) : QString()};
        }
    }
    // The length test leaves a lone "f" to the letter case below.
    if (name.size() >= 2 && name.size() <= 3 && name.front() == 'f') {
        const int number = QString::fromLatin1(name.substr(1)).toInt();
        // toInt gives 0 for what is no number, so "fx" is refused; "f10" gives Key_F1 + 9, which
        // is Key_F10.
        if (number >= 1 && number <= 35) return QtKey{Qt::Key_F1 + number - 1, QString()};
    }
    if (name.size() == 1 && name.front() > 0x20 && name.front() < 0x7f) {
        const QChar character = QChar::fromLatin1(name.front());
        // Qt's letter key codes are the capitals' codes, so "a" has code 0x41 with or without
        // shift, and only its text changes.
        return QtKey{character.toUpper().unicode(), shift ? character.toUpper() : character};
    }
    return std::nullopt;
}

}  // namespace

bool post_key_press(PlatformWindow& window, std::string_view key, Modifiers modifiers) {
    const auto qt_key = qt_key_for(key, modifiers.shift);
    if (!qt_key) return false;
    Qt::KeyboardModifiers flags;
    flags.setFlag(Qt::ControlModifier, modifiers.control);
    flags.setFlag(Qt::AltModifier, modifiers.alt);
    flags.setFlag(Qt::ShiftModifier, modifiers.shift);
    flags.setFlag(Qt::MetaModifier, modifiers.platform);
    // Control characters stand in for what ctrl makes of a letter; the text then types nothing.
    const QString text = modifiers.control || modifiers.alt ? QString() : qt_key->text;
    // Unchecked, so `window` must be a QtWindow.
    auto& target = static_cast<QtWindow&>(window);
    // The event must come from new: postEvent takes ownership and the queue deletes it.
    QCoreApplication::postEvent(&target,
                                new QKeyEvent(QEvent::KeyPress, qt_key->code, flags, text));
    QCoreApplication::postEvent(&target,
                                new QKeyEvent(QEvent::KeyRelease, qt_key->code, flags, text));
    return true;
}

}  // namespace ui::backend_qt
