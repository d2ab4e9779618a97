#include "ui/kit/open_link.h"

#include <cstdio>
#include <utility>

namespace ui {

std::function<void(Window&, App&)> open_link(std::string url, OpenFailedHandler on_failed) {
    return [url = std::move(url), on_failed = std::move(on_failed)](Window& window, App& app) {
        const auto opened = open_web_address(app, url);
        if (opened) return;
        if (on_failed) {
            on_failed(opened.error(), window, app);
            return;
        }
        // Not the address itself: a refused one may hold anything, terminal controls too.
        const std::string line =
            "penloft: a link was not opened: " + std::string(message(opened.error())) + "\n";
        std::fputs(line.c_str(), stderr);
    };
}

}  // namespace ui
