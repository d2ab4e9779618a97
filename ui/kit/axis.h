// The direction a kit component lays out or scrolls along.
#pragma once

namespace ui {

enum class Axis { horizontal, vertical };

}  // namespace ui
