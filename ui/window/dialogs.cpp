/*
 * Picks a dismissed prompt's answer: the first cancel button, else the last button, or 0 without
 * buttons.
 */
#include "ui/window/dialogs.h"

namespace ui {

size_t dismissed_prompt_answer(const Prompt& prompt) {
    for (size_t index = 0; index < prompt.buttons.size(); ++index) {
        if (prompt.buttons[index].role == PromptButtonRole::cancel) return index;
    }
    return prompt.buttons.empty() ? 0 : prompt.buttons.size() - 1;
}

}  // namespace ui
