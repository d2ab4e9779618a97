// Prompts and file dialogs as Qt's own message box and file dialog, opened without a nested
// event loop so that the program keeps running while they wait. Main thread only.
#pragma once

#include "ui/window/dialogs.h"

namespace ui::backend_qt {

class QtDialogProvider final : public DialogProvider {
public:
    void prompt(const Prompt& prompt, PromptAnswer answer) override;
    void prompt_for_paths(const PathPromptOptions& options, PathsAnswer answer) override;
    void prompt_for_new_path(const NewPathOptions& options, NewPathAnswer answer) override;
};

}  // namespace ui::backend_qt
