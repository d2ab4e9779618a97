// Keystrokes dispatched through a focus path ten elements deep, against a keymap the size of
// the application's (about 140 bindings in a dozen contexts). Every element listens for the
// bound action and passes it on, so each keystroke visits all ten levels in both phases.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/input/key_dispatcher.h"

namespace PENLOFT_FILE_LOCAL {

// Builds the keymap, the element tree and the list of keystrokes once, so that the timed loop
// holds nothing but dispatch. One action type serves every binding and differs only in its index,
// so a single listener type per level answers whichever binding fires. The target is assembled
// last, because its path is worked out from the focused leaf and the leaf must already sit in the
// tree. The handled count and the visit count are both given to the benchmark library so that the
// work stays observable.
struct Step : ui::ActionOf<Step> {
    static constexpr std::string_view kName = "bench::Step";
    int index = 0;
    bool operator==(const Step&) const = default;
};

constexpr int kDepth = 10;
constexpr int kKeystrokes = 100'000;

void BM_DispatchKeystrokesThroughTenLevels(benchmark::State& state) {
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                              "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                              "s", "t", "u", "v", "w", "x", "y", "z"};
    const std::vector<std::string> modifiers = {"ctrl-", "ctrl-shift-", "ctrl-alt-", "alt-",
                                                "alt-shift-"};
    std::vector<ui::KeyBinding> bindings;
    int index = 0;
    for (const std::string& modifier : modifiers) {
        for (const std::string& letter : letters) {
            Step step;
            step.index = index;
            // Contexts cycle through twelve names while the tree has ten levels, so some bindings
            // name an element that is not on the focus path: index 22 gives 22 % 12 = 10, hence
            // Level10.
            const std::string context = "Level" + std::to_string(index % (kDepth + 2));
            bindings.push_back(*ui::KeyBinding::make(modifier + letter, step.boxed_clone(),
                                                     index % 3 == 0 ? "" : context));
            ++index;
        }
    }
    ui::Keymap keymap;
    keymap.bind(std::move(bindings));

    ui::DispatchTree tree;
    const ui::FocusHandle leaf = ui::FocusHandle::create();
    int visits = 0;
    for (int level = 0; level < kDepth; ++level) {
        // Only the deepest node carries the leaf's focus id; the path found from it then runs
        // through all ten nodes.
        tree.push_node(ui::KeyContext("Level" + std::to_string(level)),
                       level + 1 == kDepth ? std::optional(leaf.id()) : std::nullopt);
        tree.on_action<Step>([&visits](const Step&, ui::DispatchContext& cx) {
            ++visits;
            cx.propagate();
        });
    }
    for (int level = 0; level < kDepth; ++level)
        tree.pop_node();
    ui::ActionListeners window;
    ui::ActionListeners app;
    // Unlike the listeners on the levels, this one does not propagate, so a keystroke that gets
    // this far ends here.
    app.on<Step>([](const Step&, ui::DispatchContext&) {});
    ui::WindowFocus focus;
    leaf.focus(focus);
    const std::vector<ui::DispatchTree::NodeId> path = tree.focus_path(focus.focused());
    const ui::DispatchTarget target{.tree = tree, .path = path, .window = &window, .app = &app};

    // Built from the same two lists as the bindings, so each of the 5 * 26 = 130 keystrokes has
    // exactly one binding. The timed loop wraps around them: i = 130 types the first again.
    std::vector<ui::Keystroke> typed;
    for (const std::string& modifier : modifiers) {
        for (const std::string& letter : letters)
            typed.push_back(*ui::Keystroke::parse(modifier + letter));
    }
    ui::KeyDispatcher dispatcher(keymap);
    for (auto _ : state) {
        int handled = 0;
        for (int i = 0; i < kKeystrokes; ++i) {
            handled += dispatcher.dispatch_keystroke(typed[i % typed.size()], target) ==
                       ui::KeyOutcome::Handled;
        }
        benchmark::DoNotOptimize(handled);
    }
    state.SetItemsProcessed(state.iterations() * kKeystrokes);
    benchmark::DoNotOptimize(visits);
}
BENCHMARK(BM_DispatchKeystrokesThroughTenLevels)->Unit(benchmark::kMillisecond);

}  // namespace
