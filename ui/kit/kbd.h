// Kbd: a key drawn as a small keycap with the keystroke's display text ("Ctrl+S"), for key
// badges on buttons, tooltips and menus. Main thread only.
#pragma once

#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/input/keystroke.h"
#include "ui/kit/component.h"

namespace ui {

class Kbd : public Component<Kbd> {
public:
    explicit Kbd(std::string text) : text_(std::move(text)) {}
    explicit Kbd(const Keystroke& keystroke) : text_(keystroke.display()) {}

    // Without the keycap's border and fill, for a hint inside a menu entry.
    Kbd&& plain() && {
        plain_ = true;
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    std::string text_;
    bool plain_ = false;
};

}  // namespace ui
