// Prompts and the file dialogs. Each answers later, through its callback on the main thread,
// exactly once; none blocks the event loop while it is open. Tests replace the provider.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/window/window_id.h"

namespace ui {

enum class PromptLevel { info, warning, critical };

enum class PromptButtonRole { normal, default_button, cancel };

struct PromptButton {
    std::string label;
    PromptButtonRole role = PromptButtonRole::normal;
};

struct Prompt {
    PromptLevel level = PromptLevel::info;
    std::string message;
    std::optional<std::string> detail;
    std::vector<PromptButton> buttons;
    // The window the prompt is modal to; none makes it stand alone.
    std::optional<WindowId> parent;
};

// The answer when a prompt is dismissed without a button: its cancel button, else its last one.
size_t dismissed_prompt_answer(const Prompt& prompt);

// A kind of file the dialog offers, as its name ("Penloft documents") and its extensions
// without the dot ("penloft").
struct FileTypeFilter {
    std::string name;
    std::vector<std::string> extensions;
    friend bool operator==(const FileTypeFilter&, const FileTypeFilter&) = default;
};

struct PathPromptOptions {
    bool files = true;
    bool directories = false;
    bool multiple = false;
    // The text of the button that confirms the choice.
    std::optional<std::string> prompt;
    // The kinds offered, the first chosen at first; none shows every file.
    std::vector<FileTypeFilter> filters;
    // The window the dialog is modal to; none makes it stand alone.
    std::optional<WindowId> parent;
};

struct NewPathOptions {
    std::string directory;
    std::optional<std::string> suggested_name;
    std::vector<FileTypeFilter> filters;
    std::optional<WindowId> parent;
};

using PromptAnswer = std::function<void(size_t button_index)>;
using PathsAnswer = std::function<void(std::optional<std::vector<std::string>> paths)>;
using NewPathAnswer = std::function<void(std::optional<std::string> path)>;

class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    // Answers with the index of the chosen button in `prompt.buttons`.
    virtual void prompt(const Prompt& prompt, PromptAnswer answer) = 0;
    // Answers with the chosen paths, or none when the user cancelled.
    virtual void prompt_for_paths(const PathPromptOptions& options, PathsAnswer answer) = 0;
    virtual void prompt_for_new_path(const NewPathOptions& options, NewPathAnswer answer) = 0;
};

}  // namespace ui
