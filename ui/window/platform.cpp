/*
 * Turns a window-opening error into fixed text that lives as long as the program.
 */
#include "ui/window/platform.h"

namespace ui {

std::string_view message(OpenWindowError error) {
    switch (error) {
        case OpenWindowError::no_display:
            return "no display to open a window on";
    }
    return "no display to open a window on";
}

}  // namespace ui
