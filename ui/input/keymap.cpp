#include "ui/input/keymap.h"

#include <algorithm>

namespace ui {
namespace {

bool starts_with(std::span<const Keystroke> sequence, std::span<const Keystroke> prefix) {
    return sequence.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), sequence.begin());
}

}  // namespace

void Keymap::bind(std::vector<KeyBinding> bindings) {
    bindings_.reserve(bindings_.size() + bindings.size());
    for (KeyBinding& binding : bindings)
        bindings_.push_back(std::move(binding));
}

Keymap::Match Keymap::match(std::span<const Keystroke> typed,
                            std::span<const KeyContext> path) const {
    struct Ranked {
        size_t depth;
        size_t index;
    };
    std::vector<Ranked> complete;
    std::optional<size_t> deepest_longer;
    for (size_t index = 0; index < bindings_.size(); ++index) {
        const KeyBinding& binding = bindings_[index];
        if (!starts_with(binding.keystrokes(), typed)) continue;
        const std::optional<size_t> depth = binding.context_depth(path);
        if (!depth) continue;
        if (binding.keystrokes().size() == typed.size()) {
            complete.push_back({*depth, index});
        } else {
            deepest_longer = std::max(deepest_longer.value_or(0), *depth);
        }
    }
    std::sort(complete.begin(), complete.end(), [](const Ranked& a, const Ranked& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.index > b.index;
    });
    Match result;
    result.complete.reserve(complete.size());
    for (const Ranked& ranked : complete)
        result.complete.push_back(&bindings_[ranked.index]);
    result.pending = deepest_longer.has_value() &&
                     (complete.empty() || *deepest_longer >= complete.front().depth);
    return result;
}

const KeyBinding* Keymap::binding_for_action(const Action& action,
                                             std::span<const KeyContext> path) const {
    // A binding shadowed by a better one on the same keystrokes is not in force; of those that
    // are, the deepest and then the latest is the one a hint shows.
    const KeyBinding* best = nullptr;
    size_t best_depth = 0;
    for (const KeyBinding& binding : bindings_) {
        if (!binding.action().equals(action)) continue;
        const std::optional<size_t> depth = binding.context_depth(path);
        if (!depth) continue;
        const Match match_of_binding = match(binding.keystrokes(), path);
        if (match_of_binding.complete.empty() || match_of_binding.complete.front() != &binding) {
            continue;
        }
        if (best == nullptr || *depth >= best_depth) {
            best = &binding;
            best_depth = *depth;
        }
    }
    return best;
}

}  // namespace ui
