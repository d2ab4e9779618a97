#include "ui/input/keymap.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace ui {
namespace {

// A key that is one character and neither letter, digit nor space: its character already says
// what Shift did ("&" is Shift+7 on one layout and unshifted on another).
bool is_symbol_key(std::string_view key) {
    int32_t at = 0;
    UChar32 c = 0;
    const auto length = static_cast<int32_t>(key.size());
    U8_NEXT(key.data(), at, length, c);
    return c >= 0 && at == length && !u_isalnum(c) && !u_isspace(c) && !u_iscntrl(c);
}

enum class Fit { None, Loose, Exact };

// A typed symbol with Shift held fits a binding of that symbol without Shift, loosely, so that
// "ctrl-&" is reached however the layout makes "&".
Fit fit(const Keystroke& bound, const Keystroke& typed) {
    if (bound == typed) return Fit::Exact;
    if (!typed.modifiers.shift || bound.modifiers.shift || bound.key != typed.key ||
        !is_symbol_key(typed.key)) {
        return Fit::None;
    }
    Modifiers unshifted = typed.modifiers;
    unshifted.shift = false;
    return unshifted == bound.modifiers ? Fit::Loose : Fit::None;
}

// How the typed keystrokes fit the start of a binding's sequence: the loosest fit of any one.
Fit fit_prefix(std::span<const Keystroke> sequence, std::span<const Keystroke> typed) {
    if (sequence.size() < typed.size()) return Fit::None;
    Fit result = Fit::Exact;
    for (size_t i = 0; i < typed.size(); ++i)
        result = std::min(result, fit(sequence[i], typed[i]));
    return result;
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
        bool exact;
        size_t index;
    };
    std::vector<Ranked> complete;
    std::optional<size_t> deepest_longer;
    for (size_t index = 0; index < bindings_.size(); ++index) {
        const KeyBinding& binding = bindings_[index];
        const Fit fits = fit_prefix(binding.keystrokes(), typed);
        if (fits == Fit::None) continue;
        const std::optional<size_t> depth = binding.context_depth(path);
        if (!depth) continue;
        if (binding.keystrokes().size() == typed.size()) {
            complete.push_back({*depth, fits == Fit::Exact, index});
        } else {
            deepest_longer = std::max(deepest_longer.value_or(0), *depth);
        }
    }
    std::sort(complete.begin(), complete.end(), [](const Ranked& a, const Ranked& b) {
        if (a.depth != b.depth) return a.depth > b.depth;
        if (a.exact != b.exact) return a.exact;
        return a.index > b.index;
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
