// The settings problem in the status bar: a warning sign, the sentence saying what is wrong with
// the settings file (cut with an ellipsis where the band ends) and an Open Settings File button.
#pragma once

#include <optional>
#include <string>

#include "ui/element/element.h"
#include "ui/kit/theme.h"

namespace penloft::app::shell::status_bar {

// "settings-problem-notice" for `problem`; none without one.
std::optional<ui::AnyElement> settings_notice_element(std::optional<std::string> problem,
                                                      const ui::Theme& theme);

}  // namespace penloft::app::shell::status_bar
