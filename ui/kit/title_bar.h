// TitleBar: the strip across the top of a window in the title-bar colours. Children on the left,
// then the title with the window's edited mark (a dot while Window::is_edited), then the
// window's own content, then children on the right, where the window's controls sit. Without
// content the title is centred between the two sides; content takes the room between the title
// and the right-hand children. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class TitleBar : public Component<TitleBar> {
public:
    static constexpr float kHeight = 34;
    static constexpr float kEditedMark = 6;

    // An empty title draws neither the title nor the edited mark: the content shows them.
    explicit TitleBar(std::string title) : title_(std::move(title)) {}

    TitleBar&& left(AnyElement child) && {
        left_.push_back(std::move(child));
        return self();
    }
    // The window's own content, laid out in a row as tall as the bar.
    TitleBar&& child(AnyElement content) && {
        content_.push_back(std::move(content));
        return self();
    }
    TitleBar&& right(AnyElement child) && {
        right_.push_back(std::move(child));
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    std::string title_;
    std::vector<AnyElement> left_;
    std::vector<AnyElement> content_;
    std::vector<AnyElement> right_;
};

}  // namespace ui
