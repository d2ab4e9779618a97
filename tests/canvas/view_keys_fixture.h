// A document view in a real offscreen window with the view's default keys bound, driven by the
// key events the window system sends: each press goes through the window's keymap, the view's
// action listeners or its text input, and a frame is drawn after it.
#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/picture_path.h"
#include "penloft/canvas/actions/key_map.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "penloft/canvas/actions/chord_table.h"
#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace penloft::canvas::testing {

// A key as the window system reports it: Qt's key, the modifiers, and the text it types.
struct Key {
    int qt_key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

inline Key ctrl(int qt_key) {
    return {qt_key, Qt::ControlModifier};
}
inline Key shift(int qt_key) {
    return {qt_key, Qt::ShiftModifier};
}
inline Key ctrl_shift(int qt_key) {
    return {qt_key, Qt::ControlModifier | Qt::ShiftModifier};
}
inline Key ctrl_alt(int qt_key) {
    return {qt_key, Qt::ControlModifier | Qt::AltModifier};
}
inline Key typed(char c) {
    return {c >= 'a' && c <= 'z' ? Qt::Key_A + (c - 'a') : static_cast<int>(c), Qt::NoModifier,
            QString(QChar(c))};
}

class ViewKeysTest : public ui::backend_qt::QtPlatformTest {
protected:
    using DocumentView = document::DocumentView;
    static constexpr ui::Size kWindow{1000, 600};

    void SetUp() override {
        QtPlatformTest::SetUp();
        app_ = std::make_unique<ui::App>(*platform_, 1);
        ui::init(*app_);
        app_->bind_keys(actions::default_key_bindings(actions::platform_keystrokes));
    }
    void TearDown() override {
        view_.reset();
        app_.reset();
        QtPlatformTest::TearDown();
    }

    // Opens the window over a view of `document`, with the keyboard in the view.
    void open(const core::Document& document) {
        auto id = app_->open_window(
            ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kWindow},
                              .title = "Document",
                              .app_id = "penloft",
                              .show = true,
                              .focus = true},
            [&](ui::Window& window, ui::App& app) {
                load_font(window);
                view_ = app.new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
                    return DocumentView(core::Session::from_document(document), ElementStyle(), cx);
                });
                window.set_root(*view_);
            });
        ASSERT_TRUE(id.has_value());
        id_ = *id;
        view().focus_handle().focus(window().focus());
        frame();
        frame();
    }
    void open_paragraphs(const std::vector<std::string>& paragraphs) {
        open(shared::fixture::document_from_paragraphs(paragraphs));
    }

    ui::Window& window() { return *app_->find_window(id_); }
    const DocumentView& view() { return view_->read(*app_); }
    template <class F>
    decltype(auto) with_view(F f) {
        return view_->update(
            *app_, [&](DocumentView& view, ui::Context<DocumentView>& cx) { return f(view, cx); });
    }
    void frame() { window().draw(); }

    void press(const Key& key) {
        QWindow& qt_window = ui::backend_qt::qt_window_of(window().platform_window());
        QKeyEvent down(QEvent::KeyPress, key.qt_key, key.modifiers, key.text);
        QKeyEvent up(QEvent::KeyRelease, key.qt_key, key.modifiers, key.text);
        QCoreApplication::sendEvent(&qt_window, &down);
        QCoreApplication::sendEvent(&qt_window, &up);
        frame();
    }
    void press(std::initializer_list<Key> keys) {
        for (const Key& key : keys)
            press(key);
    }
    void type(std::string_view text) {
        for (char c : text)
            press(typed(c));
    }

    // The main text, its caret and the selection's other end (the caret when there is none).
    std::string text() { return view().main_text()->text; }
    uint64_t caret() { return view().caret_offset(); }
    void place_caret(uint64_t offset) {
        with_view([&](DocumentView& view, ui::Context<DocumentView>& cx) {
            view.move_caret_to(offset, true, false, true, cx);
            // As a press would: vertical moves start afresh from here.
            view.clear_goal_x();
        });
        frame();
    }

    // Renders the window's last frame to a PNG in the test's temporary folder.
    std::filesystem::path picture(const std::string& name) {
        const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform_);
        const auto path = penloft::test_pictures::picture_path(name);
        EXPECT_TRUE(
            ui::backend_qt::render_scene_png(window().scene(), kWindow, 1, path.string(), fonts)
                .has_value());
        return path;
    }

    static void load_font(ui::Window& window) {
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
        if (!file) return;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        const std::span<const uint8_t> one(bytes);
        (void)window.text_system().add_fonts({&one, 1});
    }

    std::unique_ptr<ui::App> app_;
    std::optional<ui::Entity<DocumentView>> view_;
    ui::WindowId id_{};
};

}  // namespace penloft::canvas::testing
