/*
 * Turns a window error into literal text, whose view never dangles.
 */
#include "ui/core/window_lookup.h"

namespace ui {

std::string_view WindowError::message() const {
    switch (kind_) {
        case Kind::NotFound:
            return "window not found";
    }
    return "window not found";
}

}  // namespace ui
