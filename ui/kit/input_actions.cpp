/*
 * Registers the one-line input's editing actions and supplies their default keys. Registration
 * happens through constants at namespace scope, during static initialisation, while the keys are
 * added only when bind_input_keys is called with a list to append to. The two halves are separate,
 * so a new action with a key needs an entry in both.
 */
#include "ui/kit/input_actions.h"

#include <memory>

#include "ui/core/fatal.h"
#include "ui/input/action_registry.h"
#include "ui/kit/actions.h"

namespace ui::input {
namespace {

// Nothing refers to these objects by name; constructing them is their whole purpose. Cancel, bound
// below, is missing here because the kit registers it with its own actions.
const ActionRegistration<Backspace> register_backspace;
const ActionRegistration<Delete> register_delete;
const ActionRegistration<Left> register_left;
const ActionRegistration<Right> register_right;
const ActionRegistration<Home> register_home;
const ActionRegistration<End> register_end;
const ActionRegistration<SelectLeft> register_select_left;
const ActionRegistration<SelectRight> register_select_right;
const ActionRegistration<SelectToHome> register_select_to_home;
const ActionRegistration<SelectToEnd> register_select_to_end;
const ActionRegistration<WordLeft> register_word_left;
const ActionRegistration<WordRight> register_word_right;
const ActionRegistration<SelectWordLeft> register_select_word_left;
const ActionRegistration<SelectWordRight> register_select_word_right;
const ActionRegistration<DeleteWordBackward> register_delete_word_backward;
const ActionRegistration<DeleteWordForward> register_delete_word_forward;
const ActionRegistration<SelectAll> register_select_all;
const ActionRegistration<Undo> register_undo;
const ActionRegistration<Redo> register_redo;
const ActionRegistration<Copy> register_copy;
const ActionRegistration<Cut> register_cut;
const ActionRegistration<Paste> register_paste;
const ActionRegistration<Enter> register_enter;

// Binds `keys` to `action` within the input's key context. The default argument is a plain A, so
// only an action that carries flags has to be passed in.
template <class A>
void add_binding(std::vector<KeyBinding>& bindings, std::string_view keys, A action = {}) {
    auto binding = KeyBinding::make(keys, std::make_unique<A>(action), kInputContext);
    // The key strings are literals in this file, so one that does not parse is a programming
    // mistake. The check must come before `binding` is dereferenced.
    if (!binding) fatal("a key binding of the text input does not parse");
    bindings.push_back(std::move(*binding));
}

}  // namespace

// Order matters to the caller: ui::init adds its dialog Enter after these so that it overrides the
// plain Enter below.
void bind_input_keys(std::vector<KeyBinding>& bindings) {
    add_binding<Backspace>(bindings, "backspace");
    add_binding<Delete>(bindings, "delete");
    add_binding<Left>(bindings, "left");
    add_binding<Right>(bindings, "right");
    add_binding<Home>(bindings, "home");
    add_binding<End>(bindings, "end");
    // Adding shift to a motion's chord gives its selecting form, here and in the word motions
    // below.
    add_binding<SelectLeft>(bindings, "shift-left");
    add_binding<SelectRight>(bindings, "shift-right");
    add_binding<SelectToHome>(bindings, "shift-home");
    add_binding<SelectToEnd>(bindings, "shift-end");
    add_binding<WordLeft>(bindings, "secondary-left");
    add_binding<WordRight>(bindings, "secondary-right");
    add_binding<SelectWordLeft>(bindings, "secondary-shift-left");
    add_binding<SelectWordRight>(bindings, "secondary-shift-right");
    add_binding<DeleteWordBackward>(bindings, "secondary-backspace");
    add_binding<DeleteWordForward>(bindings, "secondary-delete");
    add_binding<SelectAll>(bindings, "secondary-a");
    add_binding<Undo>(bindings, "secondary-z");
    add_binding<Redo>(bindings, "secondary-shift-z");
    add_binding<Copy>(bindings, "secondary-c");
    add_binding<Cut>(bindings, "secondary-x");
    add_binding<Paste>(bindings, "secondary-v");
    add_binding<Enter>(bindings, "enter");
    // The three Enter chords share one action type and differ in its flags, so the field needs a
    // single handler for them.
    Enter shifted;
    shifted.shift = true;
    add_binding<Enter>(bindings, "shift-enter", shifted);
    Enter secondary;
    secondary.secondary = true;
    add_binding<Enter>(bindings, "secondary-enter", secondary);
    // Escape is the kit's Cancel here too, so that whatever holds the input may close it.
    add_binding<Cancel>(bindings, "escape");
}

}  // namespace ui::input
