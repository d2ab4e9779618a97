// Title bar: the bar a window draws at its top in place of the desktop's, with the window's
// title and a dot while it has unsaved changes between the buttons put at its start and end.
// Content given with `child` takes the place of the title, for windows that draw their own
// (a name field, a menu bar). Built fresh each frame; main thread only.
#pragma once

#include <vector>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class TitleBar : public Component<TitleBar> {
public:
    TitleBar&& leading(AnyElement element) && {
        leading_.push_back(std::move(element));
        return self();
    }
    TitleBar&& trailing(AnyElement element) && {
        trailing_.push_back(std::move(element));
        return self();
    }
    TitleBar&& child(AnyElement element) && {
        content_.push_back(std::move(element));
        return self();
    }

    Div render(Window& window, App& app) &&;

    static constexpr float kHeight = 34;
    static constexpr float kEditedDot = 6;

private:
    std::vector<AnyElement> leading_;
    std::vector<AnyElement> trailing_;
    std::vector<AnyElement> content_;
};

inline TitleBar title_bar() {
    return {};
}

}  // namespace ui
