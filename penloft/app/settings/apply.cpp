#include "penloft/app/settings/apply.h"

#include <memory>

#include "penloft/app/settings/font_choice.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/startup/theme.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace penloft::app::settings {
namespace {

// An application without a platform, as in tests, sits on a light desktop.
ui::Appearance desktop_appearance(ui::App& app) {
    return app.platform() ? app.platform()->appearance() : ui::Appearance::light;
}

void apply_composer_face(const std::optional<std::string>& family, ui::App& app) {
    if (!app.platform()) return;
    app.set_global(font_choice::choose_composer_face(app.platform()->text_system(), family));
    const auto& face = app.global<startup::ComposerFace>();
    const auto shared_family = std::make_shared<const std::string>(face.family);
    const float ratio = face.advance_ratio;
    for (const shell::DocumentWindow& entry : shell::DocumentWindows::live(app)) {
        entry.shell.read(app).document_view().update(
            app, [&](canvas::document::DocumentView& view, ui::Context<canvas::document::DocumentView>& cx) {
                view.set_face(shared_family, ratio, cx);
            });
    }
}

}  // namespace

bool is_dark(Appearance appearance, ui::Appearance desktop) {
    switch (appearance) {
        case Appearance::dark: return true;
        case Appearance::light: return false;
        case Appearance::system: break;
    }
    return ui::is_dark(desktop);
}

void apply(const Settings& before, bool force, ui::App& app) {
    const Settings now = current(app);
    const Appearance appearance = now.effective_appearance();
    if (force || appearance != before.effective_appearance()) {
        app.set_global(AppearanceInForce{appearance});
        startup::theme::apply(is_dark(appearance, desktop_appearance(app)), app);
    }
    if (!force && now.composer_font_family == before.composer_font_family) return;
    apply_composer_face(now.composer_font_family, app);
}

void follow_system_appearance(ui::Appearance desktop, ui::App& app) {
    const auto* in_force = app.try_global<AppearanceInForce>();
    startup::theme::apply(is_dark(in_force ? in_force->appearance : Appearance::system, desktop), app);
}

}  // namespace penloft::app::settings
