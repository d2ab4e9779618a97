// What the focused element offers the input method: its text around the caret, the selection and
// the text being composed, and edits. Offsets are UTF-8 bytes of the element's own text; the
// window converts the input method's UTF-16 offsets at its edge. Main thread only; each call runs
// inside an update of the application.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/geometry.h"

namespace ui {

class App;
class Window;

struct ByteRange {
    size_t start = 0;
    size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// What kind of text an element takes, so that the input method offers what fits.
struct InputHints {
    // Enter breaks the line rather than confirming.
    bool multi_line = false;
    // A password or the like: no predictions, no learning, nothing remembered.
    bool sensitive = false;
    friend bool operator==(const InputHints&, const InputHints&) = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;

    virtual std::optional<ByteRange> selected_range(Window& window, App& app) = 0;
    // The text being composed, if any.
    virtual std::optional<ByteRange> marked_range(Window& window, App& app) = 0;
    virtual std::string text_for_range(ByteRange range, Window& window, App& app) = 0;
    // Replaces `range` (the marked text, or else the selection, when none) by `text` and ends
    // any composition.
    virtual void replace_text_in_range(std::optional<ByteRange> range, std::string_view text,
                                       Window& window, App& app) = 0;
    // As replace_text_in_range, but `text` stays marked as being composed; `selected` is the
    // selection inside `text`.
    virtual void replace_and_mark_text_in_range(std::optional<ByteRange> range,
                                                std::string_view text,
                                                std::optional<ByteRange> selected, Window& window,
                                                App& app) = 0;
    virtual void unmark_text(Window& window, App& app) = 0;
    // Where `range` is drawn, in window coordinates, so that the input method can sit beside it.
    virtual std::optional<Bounds> bounds_for_range(ByteRange range, Window& window, App& app) = 0;
    virtual InputHints hints(Window&, App&) { return {}; }
};

}  // namespace ui
