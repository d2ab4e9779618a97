// Alert: a framed note with its level's icon and colour, an optional title and a text, for a
// problem or a piece of news that stays in place (not a dialog). Built fresh each frame; main
// thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

enum class AlertLevel { info, success, warning, error };

class Alert : public Component<Alert> {
public:
    Alert(ElementId id, AlertLevel level) : id_(std::move(id)), level_(level) {}

    Alert&& title(std::string title) && {
        title_ = std::move(title);
        return self();
    }
    Alert&& text(std::string text) && {
        text_ = std::move(text);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    ElementId id_;
    AlertLevel level_;
    std::optional<std::string> title_;
    std::string text_;
};

}  // namespace ui
