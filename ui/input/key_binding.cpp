/*
 * Builds key bindings from text and tells how deep in a context path they apply. make parses the
 * keystrokes and then the context, turning either parser's failure into a KeyBindingError, and
 * hands the parts to the constructor, where a missing action or an empty sequence is fatal.
 */
#include "ui/input/key_binding.h"

#include "ui/core/fatal.h"

namespace ui {

KeyBinding::KeyBinding(std::vector<Keystroke> keystrokes, std::unique_ptr<Action> action,
                       std::optional<KeyContextPredicate> predicate)
    : keystrokes_(std::move(keystrokes)),
      action_(std::move(action)),
      predicate_(std::move(predicate)) {
    if (keystrokes_.empty() || action_ == nullptr) {
        fatal("a key binding was made without keystrokes or without an action");
    }
}

std::expected<KeyBinding, KeyBindingError> KeyBinding::make(
    std::string_view keystrokes, std::unique_ptr<Action> action,
    std::optional<std::string_view> context) {
    auto parsed = parse_keystrokes(keystrokes);
    if (!parsed) return std::unexpected(KeyBindingError(parsed.error().message()));
    std::optional<KeyContextPredicate> predicate;
    if (context && !context->empty()) {
        auto parsed_context = KeyContextPredicate::parse(*context);
        if (!parsed_context) {
            return std::unexpected(KeyBindingError(parsed_context.error().message()));
        }
        predicate = std::move(*parsed_context);
    }
    return KeyBinding(std::move(*parsed), std::move(action), std::move(predicate));
}

// The action is held by unique_ptr, so a copy needs a clone of its own.
KeyBinding::KeyBinding(const KeyBinding& other)
    : keystrokes_(other.keystrokes_),
      action_(other.action_->boxed_clone()),
      predicate_(other.predicate_) {}

KeyBinding& KeyBinding::operator=(const KeyBinding& other) {
    // The copy is made first and then move-assigned, so this object stays as it was if copying
    // throws.
    if (this != &other) *this = KeyBinding(other);
    return *this;
}

std::optional<size_t> KeyBinding::context_depth(std::span<const KeyContext> path) const {
    // Zero means global here, so match_depth's zero, which means no match, has to become nullopt.
    if (!predicate_) return 0;
    const size_t depth = predicate_->match_depth(path);
    if (depth == 0) return std::nullopt;
    return depth;
}

}  // namespace ui
