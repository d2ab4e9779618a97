// Link: a text that opens a web address when clicked, drawn in the theme's link colour and
// underlined under the mouse. Only http, https and mailto addresses open; any other, and an
// address the desktop cannot open, goes to the failure handler (or, without one, to standard
// error) with its reason. Built fresh each frame; main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "ui/element/div.h"
#include "ui/kit/component.h"
#include "ui/window/web_address.h"

namespace ui {

class Link : public Component<Link> {
public:
    using FailureHandler = std::function<void(OpenUrlError, Window&, App&)>;

    Link(ElementId id, std::string href) : id_(std::move(id)), href_(std::move(href)) {}

    // The text shown; the address itself when none is given.
    Link&& label(std::string label) && {
        label_ = std::move(label);
        return self();
    }
    Link&& on_open_failed(FailureHandler handler) && {
        on_open_failed_ = std::move(handler);
        return self();
    }

    Div render(Window& window, App& app) &&;

private:
    ElementId id_;
    std::string href_;
    std::string label_;
    FailureHandler on_open_failed_;
};

}  // namespace ui
