/*
 * Checks which button index counts as the answer when a prompt is dismissed without a choice.
 */
#include "ui/window/dialogs.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(PromptDismissal, AnswersTheCancelButtonElseTheLast) {
    const PromptButton save{"Save", PromptButtonRole::default_button};
    const PromptButton cancel{"Cancel", PromptButtonRole::cancel};
    const PromptButton remove{"Delete", PromptButtonRole::normal};
    const auto with = [](std::vector<PromptButton> buttons) {
        Prompt prompt;
        prompt.buttons = std::move(buttons);
        return prompt;
    };
    // Cancel stands in the middle, so index 1 can't be mistaken for the last button, 2. Without a
    // cancel button the last index is given, and without buttons 0.
    EXPECT_EQ(dismissed_prompt_answer(with({save, cancel, remove})), 1u);
    EXPECT_EQ(dismissed_prompt_answer(with({save, remove})), 1u);
    EXPECT_EQ(dismissed_prompt_answer(Prompt{}), 0u);
}

}  // namespace
}  // namespace ui
