// What a link to a web address runs when clicked: it opens the address through the platform's
// URL opener. Only http, https and mailto addresses are opened; a refused address, and one the
// desktop cannot open, goes to `on_failed` with its reason, or without one to standard error.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "ui/window/web_address.h"

namespace ui {

class App;
class Window;

using OpenFailedHandler = std::function<void(OpenUrlError, Window&, App&)>;

// For `Link::on_click`.
std::function<void(Window&, App&)> open_link(std::string url, OpenFailedHandler on_failed = {});

}  // namespace ui
