// Windows as the application model knows them: by id, looked up through a hook that the window
// layer fills (App::set_window_lookup). Until it is filled no window is found, and every update
// of a window fails with "window not found". Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "ui/window/window_id.h"

namespace ui {

// Defined by the window layer; the application model only passes references through.
class Window;

// Answers the open window with `id`, or null when there is none.
using WindowLookup = std::function<Window*(WindowId id)>;

class WindowError {
public:
    enum class Kind : uint8_t { NotFound };

    explicit WindowError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string_view message() const;
    bool operator==(const WindowError&) const = default;

private:
    Kind kind_;
};

}  // namespace ui
