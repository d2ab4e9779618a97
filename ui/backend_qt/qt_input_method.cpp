/*
 * Answers the questions an input method asks about the focused text: where the cursor is, what
 * surrounds it and what kind of input is expected. One query event may ask several at once as a
 * set of flags; each flag is looked up in turn and gets a value if there is one.
 */
#include "ui/backend_qt/qt_input_method.h"

#include <QInputMethodQueryEvent>
#include <QRectF>
#include <algorithm>
#include <cstdlib>

namespace ui::backend_qt {
namespace {

Qt::InputMethodHints qt_hints(const InputHints& hints) {
    Qt::InputMethodHints qt = Qt::ImhNone;
    if (hints.multi_line) qt |= Qt::ImhMultiLine;
    if (hints.sensitive) qt |= Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;
    return qt;
}

QVariant value_for(Qt::InputMethodQuery query, const InputMethodState& state, const QString& text) {
    // Qt counts positions in UTF-16 units of the text, so both are limited to its length; a
    // position past the end becomes the end.
    const auto cursor = static_cast<qsizetype>(std::min<size_t>(state.cursor, text.size()));
    const auto anchor = static_cast<qsizetype>(std::min<size_t>(state.anchor, text.size()));
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle:
            return QRectF(state.cursor_rectangle.origin.x, state.cursor_rectangle.origin.y,
                          state.cursor_rectangle.size.width, state.cursor_rectangle.size.height);
        case Qt::ImSurroundingText:
            return text;
        case Qt::ImCursorPosition:
            return static_cast<int>(cursor);
        case Qt::ImAnchorPosition:
            return static_cast<int>(anchor);
        case Qt::ImCurrentSelection:
            // The selection may run backwards: cursor 1 and anchor 4 give the same three units as
            // cursor 4 and anchor 1.
            return text.mid(std::min(cursor, anchor), std::abs(cursor - anchor));
        case Qt::ImTextBeforeCursor:
            return text.left(cursor);
        case Qt::ImTextAfterCursor:
            return text.mid(cursor);
        case Qt::ImHints:
            return static_cast<int>(qt_hints(state.hints));
        default:
            // An invalid value, which the caller leaves unset.
            return {};
    }
}

}  // namespace

void answer_input_method_query(QInputMethodQueryEvent& query,
                               const std::optional<InputMethodState>& state) {
    if (!state) {
        if (query.queries().testFlag(Qt::ImEnabled)) query.setValue(Qt::ImEnabled, false);
        query.accept();
        return;
    }
    const QString text = QString::fromStdString(state->surrounding_text);
    // Walks through the 32 flag bits; shifting the highest one out leaves 0 and ends the loop.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        const auto asked = static_cast<Qt::InputMethodQuery>(bit);
        if (!query.queries().testFlag(asked)) continue;
        if (QVariant value = value_for(asked, *state, text); value.isValid()) {
            query.setValue(asked, value);
        }
    }
    query.accept();
}

}  // namespace ui::backend_qt
