// A key binding: a sequence of keystrokes, the action it sends and, optionally, the key-context
// predicate that says where it applies (none: everywhere). Plain values; the keymap owns them.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input/action.h"
#include "ui/input/key_context.h"
#include "ui/input/keystroke.h"

namespace ui {

class KeyBindingError {
public:
    explicit KeyBindingError(std::string message) : message_(std::move(message)) {}
    const std::string& message() const { return message_; }

private:
    std::string message_;
};

class KeyBinding {
public:
    KeyBinding(std::vector<Keystroke> keystrokes, std::unique_ptr<Action> action,
               std::optional<KeyContextPredicate> predicate);

    // Parses `keystrokes` ("ctrl-k ctrl-c") and `context` (absent or empty: a global binding).
    [[nodiscard]] static std::expected<KeyBinding, KeyBindingError> make(
        std::string_view keystrokes, std::unique_ptr<Action> action,
        std::optional<std::string_view> context = std::nullopt);

    KeyBinding(const KeyBinding& other);
    KeyBinding& operator=(const KeyBinding& other);
    KeyBinding(KeyBinding&&) noexcept = default;
    KeyBinding& operator=(KeyBinding&&) noexcept = default;

    const std::vector<Keystroke>& keystrokes() const { return keystrokes_; }
    const Action& action() const { return *action_; }
    const std::optional<KeyContextPredicate>& predicate() const { return predicate_; }

    // The depth of `path` (root first) at which the binding applies, counted from 1; 0 when it
    // does not apply. A global binding applies at depth 0 of every path, so this gives
    // std::nullopt only for a binding that does not apply.
    std::optional<size_t> context_depth(std::span<const KeyContext> path) const;

private:
    std::vector<Keystroke> keystrokes_;
    std::unique_ptr<Action> action_;
    std::optional<KeyContextPredicate> predicate_;
};

}  // namespace ui
