// Sets the component kit up in an application: its theme (the built-in light one unless a theme
// is already set) and the key bindings of its actions. Call on the main thread before the first
// window draws; calling again binds nothing more.
#pragma once

namespace ui {

class App;

void init(App& app);

}  // namespace ui
