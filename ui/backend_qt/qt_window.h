// A platform window over one Qt raster window. Main thread only; made and owned by QtPlatform.
#pragma once

#include <QRasterWindow>
#include <functional>
#include <string>
#include <vector>

#include "ui/backend_qt/qt_accessibility.h"
#include "ui/backend_qt/qt_input.h"
#include "ui/backend_qt/qt_scene_painter.h"
#include "ui/paint/scene.h"
#include "ui/window/platform_window.h"

namespace ui::backend_qt {

class QtWindow final : public QRasterWindow, public PlatformWindow {
public:
    // `closed` runs once the window has accepted a close; `dialogs` answers its prompts and
    // `appearance` tells its appearance, and both outlive it.
    QtWindow(WindowId id, DialogProvider& dialogs, const AppearanceSource& appearance,
             std::function<void(QtWindow&)> closed);

    WindowId id() const override { return id_; }
    void set_title(std::string_view title) override;
    const std::string& title() const override { return title_; }
    void set_edited(bool edited) override;
    bool is_edited() const override { return edited_; }
    Bounds bounds() const override;
    Size viewport_size() const override;
    float scale_factor() const override;
    void resize_content(Size size) override;
    void request_frame() override;
    void on_next_frame(std::function<void()> callback) override;
    void set_frame_callback(std::function<void()> callback) override;
    void set_input_callback(std::function<void(const InputEvent&)> callback) override;
    void set_should_close(std::function<bool()> guard) override;
    void set_active_callback(std::function<void(bool)> callback) override;
    bool is_active() const override;
    void activate() override;
    void minimize() override;
    void zoom() override;
    bool is_minimized() const override;
    void start_move() override;
    bool is_maximized() const override;
    void close() override;
    Appearance appearance() const override { return appearance_.current(); }
    void set_appearance_observer(std::function<void(Appearance)> observer) override {
        appearance_observer_ = std::move(observer);
    }
    void prompt(const Prompt& prompt, PromptAnswer answer) override;

    // The platform tells each window of a change of the desktop's appearance.
    void appearance_changed(Appearance appearance) {
        if (appearance_observer_) appearance_observer_(appearance);
    }
    void set_input_method_source(std::function<std::optional<InputMethodState>()> source) override;
    void set_files_dropped_callback(
        std::function<void(std::vector<std::string>, Point)> callback) override;
    void set_access_tree(AccessNode tree) override { access_.set(std::move(tree)); }
    // The accessible tree of `object` when it is a window of this platform.
    static AccessibleTree* access_tree_of(QObject* object) {
        auto* window = dynamic_cast<QtWindow*>(object);
        return window ? &window->access_ : nullptr;
    }
    void present(Scene scene) override;
    void set_cursor_style(CursorStyle style) override;
    // Glyph runs are painted with these fonts from the next paint on; see QtScenePainter.
    void set_glyph_fonts(const GlyphFontSource* fonts) { painter_.set_font_source(fonts); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void deliver(const InputEvent& event);
    void update_platform_title();
    void run_frame();
    void tell_input_method();

    WindowId id_;
    DialogProvider& dialogs_;
    const AppearanceSource& appearance_;
    std::function<void(Appearance)> appearance_observer_;
    std::function<void(QtWindow&)> closed_;
    std::string title_;
    bool edited_ = false;
    bool closing_unguarded_ = false;
    bool frame_requested_ = false;
    bool prompt_frame_posted_ = false;
    std::vector<std::function<void()>> next_frame_;
    std::function<void()> frame_callback_;
    std::function<void(const InputEvent&)> input_callback_;
    std::function<bool()> should_close_;
    std::function<void(bool)> active_callback_;
    std::function<std::optional<InputMethodState>()> input_method_;
    // What the input method was last told, to tell it again only of a change.
    std::optional<InputMethodState> told_input_method_;
    // While the input method is told, it asks at once for what it was told; nothing changes in
    // between, so the answer is the state just worked out.
    bool telling_input_method_ = false;
    std::function<void(std::vector<std::string>, Point)> files_dropped_;
    ClickCounter clicks_;
    Scene scene_;
    QtScenePainter painter_;
    AccessibleTree access_{*this};
};

}  // namespace ui::backend_qt
