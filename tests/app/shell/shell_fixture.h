// Real document windows on the Qt platform, offscreen: a dialog provider whose answers the test
// gives, a pause clock the test moves, and a platform that records restarts and quits instead of
// doing them.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "penloft/app/shell/checkpoints.h"
#include "penloft/app/shell/commands.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/oneshot.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace penloft::app::testing {

inline std::string text_of(const core::Document& document) {
    return core::text_of_nodes(document.root, document.configuration).value();
}

// The text of the file at `path` as it reopens; the open error's text when it does not.
inline std::string reopened_text(const std::filesystem::path& path) {
    auto reopened = shared::document::OpenDocument::open(path);
    if (!reopened) return reopened.error().message();
    return text_of(reopened->load_session().document());
}

// What the windows asked of the dialogs, and the answers still to give.
struct DialogLog {
    std::vector<ui::Prompt> prompts;
    std::vector<ui::PromptAnswer> prompt_answers;
    std::vector<ui::NewPathOptions> new_paths;
    std::vector<ui::NewPathAnswer> new_path_answers;
    std::vector<ui::PathsAnswer> paths_answers;
};

class AnsweredDialogs final : public ui::DialogProvider {
public:
    explicit AnsweredDialogs(std::shared_ptr<DialogLog> log) : log_(std::move(log)) {}
    void prompt(const ui::Prompt& prompt, ui::PromptAnswer answer) override {
        log_->prompts.push_back(prompt);
        log_->prompt_answers.push_back(std::move(answer));
    }
    void prompt_for_paths(const ui::PathPromptOptions&, ui::PathsAnswer answer) override {
        log_->paths_answers.push_back(std::move(answer));
    }
    void prompt_for_new_path(const ui::NewPathOptions& options,
                             ui::NewPathAnswer answer) override {
        log_->new_paths.push_back(options);
        log_->new_path_answers.push_back(std::move(answer));
    }

private:
    std::shared_ptr<DialogLog> log_;
};

class LightAppearance final : public ui::AppearanceSource {
public:
    ui::Appearance current() const override { return ui::Appearance::light; }
    void set_observer(std::function<void(ui::Appearance)>) override {}
};

// The Qt platform, but restart and quit are only counted.
class RecordingPlatform final : public ui::Platform {
public:
    explicit RecordingPlatform(std::unique_ptr<ui::Platform> qt) : qt_(std::move(qt)) {}
    ui::Platform& qt() { return *qt_; }
    int restarts = 0;
    int quits = 0;
    // As while another program has the keyboard: no window of ours is active.
    bool none_active = false;
    // The desktop's wish for reduced motion; none asks the desktop.
    std::optional<bool> reduced = std::nullopt;
    std::vector<std::string> opened_urls;
    bool urls_open = true;

    ui::PlatformDispatcher& dispatcher() override { return qt_->dispatcher(); }
    void run() override {}
    void quit() override { ++quits; }
    void restart(const std::string&) override { ++restarts; }
    std::expected<ui::WindowId, ui::OpenWindowError> open_window(
        const ui::WindowOptions& options) override {
        return qt_->open_window(options);
    }
    ui::PlatformWindow* window(ui::WindowId id) override { return qt_->window(id); }
    std::vector<ui::WindowId> windows() const override { return qt_->windows(); }
    std::optional<ui::WindowId> active_window() const override {
        if (none_active) return std::nullopt;
        return qt_->active_window();
    }
    ui::Bounds primary_display_bounds() const override { return qt_->primary_display_bounds(); }
    void set_window_closed_callback(std::function<void(ui::WindowId)> callback) override {
        qt_->set_window_closed_callback(std::move(callback));
    }
    ui::Appearance appearance() const override { return qt_->appearance(); }
    void set_appearance_observer(std::function<void(ui::Appearance)> observer) override {
        qt_->set_appearance_observer(std::move(observer));
    }
    void set_open_urls_callback(std::function<void(std::vector<std::string>)> callback) override {
        qt_->set_open_urls_callback(std::move(callback));
    }
    // Addresses are only recorded, and taken as `urls_open` says.
    bool open_url(std::string_view url) override {
        opened_urls.emplace_back(url);
        return urls_open;
    }
    std::optional<ui::ClipboardItem> read_clipboard(
        const std::vector<std::string>& mime_types) const override {
        return qt_->read_clipboard(mime_types);
    }
    void write_clipboard(const ui::ClipboardItem& item) override { qt_->write_clipboard(item); }
    std::optional<std::string> read_primary_selection() const override {
        return qt_->read_primary_selection();
    }
    void write_primary_selection(std::string_view text) override {
        qt_->write_primary_selection(text);
    }
    std::chrono::milliseconds double_click_interval() const override {
        return qt_->double_click_interval();
    }
    bool reduced_motion() const override { return reduced.value_or(qt_->reduced_motion()); }
    ui::DialogProvider& dialogs() override { return qt_->dialogs(); }
    ui::PlatformTextSystem& text_system() override { return qt_->text_system(); }
    std::expected<std::shared_ptr<const ui::ImageData>, ui::ImageError> decode_image(
        std::span<const uint8_t> bytes) const override {
        return qt_->decode_image(bytes);
    }

private:
    std::unique_ptr<ui::Platform> qt_;
};

// The pause's clock: waits end only when the test moves it past them.
class PauseClock {
public:
    ui::Task<void> wait(std::chrono::nanoseconds delay) {
        auto [sender, receiver] = ui::oneshot<bool>();
        waiting_.push_back({now_ + delay, std::move(sender)});
        return until(std::move(receiver));
    }
    // Moves the clock on and wakes each wait that fell due.
    void advance(std::chrono::nanoseconds step) {
        now_ += step;
        for (auto& waiting : waiting_) {
            if (waiting.due <= now_) (void)waiting.wake.send(true);
        }
        std::erase_if(waiting_, [&](const Waiting& waiting) { return waiting.due <= now_; });
    }

private:
    static ui::Task<void> until(ui::OneshotReceiver<bool> receiver) {
        (void)co_await receiver.receive();
    }
    struct Waiting {
        std::chrono::nanoseconds due;
        ui::OneshotSender<bool> wake;
    };
    std::chrono::nanoseconds now_{};
    std::vector<Waiting> waiting_;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        static char program_name[] = "app_tests";
        static char* arguments[] = {program_name, nullptr};
        static int argument_count = 1;
        platform_ = std::make_unique<RecordingPlatform>(ui::backend_qt::make_qt_platform(
            argument_count, arguments,
            ui::backend_qt::QtPlatformOptions{.appearance = std::make_unique<LightAppearance>(),
                                              .dialogs = std::make_unique<AnsweredDialogs>(dialogs_)}));
        app_ = std::make_unique<ui::App>(*platform_);
        ui::init(*app_);
        app_->set_global(shell::PauseTimer{
            [this](std::chrono::nanoseconds delay) { return clock_.wait(delay); }});
    }
    void TearDown() override {
        app_.reset();
        platform_.reset();
    }

    ui::App& app() { return *app_; }

    shell::DocumentWindow open_window(shared::document::OpenDocument document,
                                      shell::Opening opening = {}) {
        auto opened = shell::open_document_window(*app_, std::move(document), std::move(opening));
        EXPECT_TRUE(opened.has_value());
        return *opened;
    }
    shell::DocumentWindow open_untitled() {
        return open_window(shared::document::OpenDocument::new_untitled(1));
    }

    const shell::Shell& shell_of(const shell::DocumentWindow& entry) {
        return entry.shell.read(*app_);
    }
    ui::Window& window_of(const shell::DocumentWindow& entry) {
        return *app_->find_window(entry.window);
    }
    std::string title_of(const shell::DocumentWindow& entry) { return window_of(entry).title(); }

    // Runs `f(Shell&, Window&, Context<Shell>&)` as an update of the window's Shell.
    template <class F>
    void with_shell(const shell::DocumentWindow& entry, F f) {
        auto updated = app_->update_window(entry.window, [&](ui::Window& window, ui::App& cx) {
            entry.shell.update(cx, [&](shell::Shell& shell, ui::Context<shell::Shell>& scx) {
                f(shell, window, scx);
            });
        });
        ASSERT_TRUE(updated.has_value());
    }
    // Types `text` at the caret of the window's document, as the keyboard does.
    void type(const shell::DocumentWindow& entry, std::string_view text) {
        const auto view = shell_of(entry).document_view();
        view.update(*app_, [&](canvas::document::DocumentView& shown,
                               ui::Context<canvas::document::DocumentView>& cx) {
            shown.type_text(std::nullopt, text, cx);
        });
    }
    // Dispatches a window command as a key or a menu would, and runs what it deferred.
    void command(const ui::Action& action) {
        app_->dispatch_action(action);
        run_events();
    }

    // Lets the event loop run: tasks resume, deferred calls and closed windows are handled.
    static void run_events() {
        for (int turn = 0; turn < 5; ++turn) {
            ui::backend_qt::process_events();
        }
    }
    // Runs the event loop until no window's Save is still being written.
    void wait_for_saves() {
        const auto saving = [&] {
            return std::ranges::any_of(shell::DocumentWindows::live(*app_), [&](const auto& entry) {
                return entry.shell.read(*app_).is_saving();
            });
        };
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (saving() && std::chrono::steady_clock::now() < give_up)
            ui::backend_qt::process_events();
        EXPECT_FALSE(saving()) << "a save never landed";
        run_events();
    }
    void advance_clock(std::chrono::nanoseconds step) {
        clock_.advance(step);
        run_events();
    }
    // The program ends without closing its windows, as when it is killed, and a new one starts.
    // What the system does for a killed program: the descriptors of its files in `held` go, and
    // their locks with them. Windows this process has not let go of still hold theirs, so each
    // is pointed at /dev/null in place, which a later close of theirs finds harmless.
    void restart_after_kill(const std::filesystem::path& held) {
        app_.reset();
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(null, 0);
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
            const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
            if (error || target.parent_path() != held) continue;
            (void)::dup2(null, std::stoi(entry.path().filename().string()));
        }
        ::close(null);
        app_ = std::make_unique<ui::App>(*platform_);
        ui::init(*app_);
        app_->set_global(shell::PauseTimer{
            [this](std::chrono::nanoseconds delay) { return clock_.wait(delay); }});
    }

    std::shared_ptr<DialogLog> dialogs_ = std::make_shared<DialogLog>();
    PauseClock clock_;
    std::unique_ptr<RecordingPlatform> platform_;
    std::unique_ptr<ui::App> app_;
};

}  // namespace penloft::app::testing
