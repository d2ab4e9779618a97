// Alert: a boxed message with an icon, an optional title and the message, coloured by how
// serious it is. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

enum class AlertVariant { info, success, warning, error };

class Alert : public Component<Alert> {
public:
    explicit Alert(std::string message) : message_(std::move(message)) {}

    Alert&& variant(AlertVariant variant) && {
        variant_ = variant;
        return self();
    }
    Alert&& title(std::string title) && {
        title_ = std::move(title);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    std::string message_;
    std::optional<std::string> title_;
    AlertVariant variant_ = AlertVariant::info;
};

}  // namespace ui
