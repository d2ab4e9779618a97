// Bytes as a session at a document view: the view's bound keys, typed text, pointer presses,
// drags and right presses, the input method's marking and committing, and the guesses of the
// context menu, each followed by a frame. After every step the caret and the selection must lie
// inside the text they belong to, and the composition inside the main text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/actions/key_map.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "penloft/canvas/actions/chord_table.h"
#include "tests/ui/element/fake_platform.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace {

using penloft::canvas::document::DocumentView;
namespace core = penloft::core;
namespace fixture = penloft::shared::fixture;

class Input {
public:
    explicit Input(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool empty() const { return at_ >= bytes_.size(); }
    uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }
    // A number below `bound` (at least 1).
    size_t below(size_t bound) { return byte() % bound; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// Pieces texts are made of: letters, a space, a hyphen, a hash, a line feed, two- and three-byte
// characters, so that offsets in bytes, characters and UTF-16 units part ways.
const char* const kPieces[] = {"a", "b", " ", "-", "#", "\n", "é", "ü", "€", "word", "## ", "1. "};

std::string text_from(Input& input, size_t most) {
    std::string text;
    const size_t pieces = input.below(most + 1);
    for (size_t i = 0; i < pieces; ++i)
        text += kPieces[input.below(std::size(kPieces))];
    return text;
}

core::Document document_from(Input& input) {
    std::vector<core::DocNode> children;
    const size_t blocks = 1 + input.below(6);
    for (size_t i = 0; i < blocks; ++i) {
        if (!children.empty()) {
            const uint8_t kind = input.below(4);
            children.push_back(fixture::marker(kind == 0   ? core::MarkerKind::para()
                                               : kind == 1 ? core::MarkerKind::section(2)
                                               : kind == 2 ? core::MarkerKind::item(false, 1)
                                                           : core::MarkerKind::line_break()));
        }
        if (input.below(4) == 0) {
            children.push_back(fixture::alt({"take one", text_from(input, 3) + "x"}));
        } else {
            std::string text = text_from(input, 6);
            std::erase(text, '\n');
            children.push_back(fixture::text(text.empty() ? "text" : text));
        }
    }
    return fixture::document_of(std::move(children));
}

uint64_t chars_of(const penloft::shared::DocumentText& text) {
    return text.char_of_byte(text.text.size());
}

[[noreturn]] void fail(const char* step, const char* what) {
    std::fprintf(stderr, "view fuzz: after %s, %s\n", step, what);
    std::abort();
}

// `edited`: the step changed the session. An edit drops the alternatives popup's preview; input
// the popup's list took while it had the keyboard edits nothing.
void check(const DocumentView& view, const char* step, bool edited) {
    const bool previewing = view.popup() && view.popup()->preview;
    if (previewing && edited) fail(step, "the popup's preview outlived an edit");
    // The caret stays in the session's text while the popup previews another take.
    const uint64_t length =
        chars_of(previewing && view.column().kind == penloft::canvas::ColumnKind::Main
                     ? *view.shown()
                     : *view.column_view().text);
    if (view.caret_offset() > length) fail(step, "the caret lies past its column's text");
    if (const auto& marked = view.marked_range()) {
        if (marked->start > marked->end || marked->end > length) {
            fail(step, "the composition lies outside the text");
        }
    }
    const core::Session& session = view.session();
    if (const auto& caret = session.caret()) {
        if (!session.caret_fits(caret->node, caret->offset)) {
            fail(step, "the session's caret lies outside its text");
        }
    }
}

struct Harness {
    Harness() : app(platform, 1) {
        ui::init(app);
        app.bind_keys(
            penloft::canvas::actions::default_key_bindings(penloft::canvas::actions::platform_keystrokes));
        for (const ui::KeyBinding& binding : app.keymap().bindings()) {
            if (binding.predicate()) keys.push_back(binding.keystrokes().front());
        }
    }

    ui::testing::FakePlatform platform;
    ui::App app;
    std::vector<ui::Keystroke> keys;
};

// Sends one input to the window and names it.
const char* step(Input& input, ui::Window& window, ui::testing::FakeWindow& platform_window,
                 const ui::Entity<DocumentView>& view, ui::App& app,
                 const std::vector<ui::Keystroke>& keys) {
    const ui::Size size = platform_window.viewport_size();
    const auto point = [&] {
        return ui::Point{static_cast<float>(input.below(256)) / 255 * size.width,
                         static_cast<float>(input.below(256)) / 255 * size.height};
    };
    switch (input.below(8)) {
        case 0:
        case 1: {
            const ui::Keystroke& key = keys[input.below(keys.size())];
            platform_window.send(ui::KeyDown{key.key, key.modifiers, "", false});
            platform_window.send(ui::KeyUp{key.key, key.modifiers});
            static std::string named;
            named = "the key " + key.canonical();
            return named.c_str();
        }
        case 2: {
            const std::string text = text_from(input, 3);
            const std::string key = text.empty() ? "a" : text.substr(0, 1);
            platform_window.send(ui::KeyDown{key, {}, text, false});
            return "typing";
        }
        case 3: {
            const ui::MouseButton button =
                input.below(4) == 0 ? ui::MouseButton::right : ui::MouseButton::left;
            const ui::Point at = point();
            const int clicks = 1 + static_cast<int>(input.below(3));
            const ui::Modifiers modifiers{.shift = input.below(4) == 0};
            platform_window.send(ui::MouseDown{button, at, modifiers, clicks});
            if (input.below(2) == 0) {
                platform_window.send(ui::MouseMove{point(), {}, button});
            }
            platform_window.send(ui::MouseUp{button, at, modifiers, clicks});
            // A right press may have opened the context menu: choose in it, or close it.
            if (button == ui::MouseButton::right) {
                const char* const menu_keys[] = {"down", "enter", "escape"};
                platform_window.send(ui::KeyDown{menu_keys[input.below(3)], {}, "", false});
            }
            return "a press";
        }
        case 4:
            platform_window.send(ui::MouseMove{point(), {}, std::nullopt});
            return "a pointer move";
        case 5: {
            const std::string text = text_from(input, 2);
            std::optional<ui::TextRange> selected;
            if (input.below(2) == 0) {
                const size_t end = input.below(text.size() + 2);
                selected = ui::TextRange{input.below(end + 1), end};
            }
            platform_window.send(ui::ImePreedit{
                text, std::optional<size_t>(input.below(text.size() + 2)), selected});
            return "marking";
        }
        case 6:
            platform_window.send(ui::ImeCommit{text_from(input, 2)});
            return "committing";
        case 7: {
            // A guess picked after the text moved on: its range and word may no longer hold.
            penloft::canvas::actions::ReplaceWord guess;
            guess.with = text_from(input, 2);
            const uint64_t start = input.below(64);
            guess.range = {start, start + input.below(8)};
            guess.word = text_from(input, 2);
            guess.column = view.read(app).column();
            window.dispatch_action(guess);
            return "a guess";
        }
    }
    return "nothing";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness();
    // VIEW_FUZZ_TRACE set: each step and the text after it, to follow an input that aborts.
    static const bool trace = std::getenv("VIEW_FUZZ_TRACE") != nullptr;
    Input input({data, size});
    const core::Document document = document_from(input);
    ui::App& app = harness->app;
    std::optional<ui::Entity<DocumentView>> view;
    auto id = app.open_window(
        ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, {900, 500}},
                          .title = "Fuzz",
                          .app_id = "penloft",
                          .show = true,
                          .focus = true},
        [&](ui::Window& window, ui::App& app_) {
            view = app_.new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
                return DocumentView(core::Session::from_document(document),
                                    penloft::canvas::ElementStyle(), cx);
            });
            window.set_root(*view);
        });
    if (!id) std::abort();
    ui::Window& window = *app.find_window(*id);
    ui::testing::FakeWindow& platform_window = *harness->platform.fake_window(*id);
    view->read(app).focus_handle().focus(window.focus());
    window.draw();
    for (int steps = 0; steps < 64 && !input.empty(); ++steps) {
        const uint64_t revision = view->read(app).session().revision();
        const char* name = step(input, window, platform_window, *view, app, harness->keys);
        harness->platform.manual_dispatcher().run_until_idle();
        window.draw();
        if (trace) {
            const DocumentView& shown = view->read(app);
            std::fprintf(stderr, "%s: caret %llu in \"%s\"\n", name,
                         static_cast<unsigned long long>(shown.caret_offset()),
                         shown.main_text()->text.c_str());
        }
        check(view->read(app), name, view->read(app).session().revision() != revision);
    }
    window.close();
    view.reset();
    harness->platform.manual_dispatcher().run_until_idle();
    return 0;
}
