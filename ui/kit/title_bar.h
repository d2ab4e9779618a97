// TitleBar: the strip across the top of a window in the title-bar colours: children on the left,
// the title in the middle and children on the right. Main thread only.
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

    explicit TitleBar(std::string title) : title_(std::move(title)) {}

    TitleBar&& left(AnyElement child) && {
        left_.push_back(std::move(child));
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
    std::vector<AnyElement> right_;
};

}  // namespace ui
