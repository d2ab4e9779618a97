// Link: underlined text in the link colour that runs its handler when clicked (opening a web
// address is the business of its handler, see open_link.h). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"

namespace ui {

class Link : public Component<Link> {
public:
    Link(ElementId id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}

    Link&& on_click(std::function<void(Window&, App&)> handler) && {
        on_click_ = std::move(handler);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    ElementId id_;
    std::string label_;
    std::function<void(Window&, App&)> on_click_;
};

}  // namespace ui
