// A headless platform for element tests: windows of a fixed size that draw only when the test
// asks, input that the test sends, and text of 10-pixel characters. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "../text/fake_platform_text_system.h"
#include "ui/core/fatal.h"
#include "ui/core/manual_dispatcher.h"
#include "ui/paint/image_error.h"
#include "ui/paint/scene.h"
#include "ui/window/platform.h"

namespace ui::testing {

// Stands in for a desktop window by remembering what the window layer sets, for the test to read
// back. Callbacks run on the caller's stack, from run_frame(), send() and drop_files(); nothing is
// queued or timed. Setters with an empty body drop their argument, so those events cannot be
// raised here.
class FakeWindow final : public PlatformWindow {
public:
    FakeWindow(WindowId id, Size size) : id_(id), size_(size) {}

    WindowId id() const override { return id_; }
    void set_title(std::string_view title) override { title_ = title; }
    const std::string& title() const override { return title_; }
    void set_edited(bool edited) override { edited_ = edited; }
    bool is_edited() const override { return edited_; }
    Bounds bounds() const override { return {{}, size_}; }
    Size viewport_size() const override { return size_; }
    float scale_factor() const override { return 1; }
    void resize_content(Size size) override { size_ = size; }
    void request_frame() override { frame_requested_ = true; }
    void on_next_frame(std::function<void()> callback) override {
        // One slot: a second callback set before the frame replaces the first. It asks for the
        // frame as well, since run_frame() does nothing without a request.
        next_frame_ = std::move(callback);
        frame_requested_ = true;
    }
    void set_frame_callback(std::function<void()> callback) override {
        frame_ = std::move(callback);
    }
    void set_input_callback(std::function<void(const InputEvent&)> callback) override {
        input_ = std::move(callback);
    }
    void set_should_close(std::function<bool()>) override {}
    void set_active_callback(std::function<void(bool)>) override {}
    // Follows the public field; activate() leaves it alone, and a change to it is not announced.
    bool is_active() const override { return active; }
    void activate() override {}
    void minimize() override { minimized_ = true; }
    void zoom() override { maximized_ = !maximized_; }
    bool is_minimized() const override { return minimized_; }
    void start_move() override { ++moves_started; }
    bool is_maximized() const override { return maximized_; }
    void close() override {}
    Appearance appearance() const override { return Appearance::light; }
    void set_appearance_observer(std::function<void(Appearance)>) override {}
    // Nothing is shown and the PromptAnswer is dropped, so a prompt stays unanswered.
    void prompt(const Prompt&, PromptAnswer) override {}
    void set_input_method_source(std::function<std::optional<InputMethodState>()> source) override {
        input_method_ = std::move(source);
    }
    std::optional<InputMethodState> input_method() const {
        // Asks the source at the moment of the call, so the state is current; without a source
        // there is none.
        return input_method_ ? input_method_() : std::nullopt;
    }
    void set_files_dropped_callback(
        std::function<void(std::vector<std::string>, Point)> callback) override {
        dropped_ = std::move(callback);
    }
    void drop_files(std::vector<std::string> paths, Point position) {
        if (dropped_) dropped_(std::move(paths), position);
    }
    // Replaces the whole tree; child nodes reached through access_tree() before this are gone.
    void set_access_tree(AccessNode tree) override { access_tree_ = std::move(tree); }
    const AccessNode& access_tree() const { return access_tree_; }
    void present(Scene scene) override { presented_ = std::move(scene); }
    const Scene& presented() const { return presented_; }
    void set_cursor_style(CursorStyle style) override { cursor_ = style; }
    CursorStyle cursor() const { return cursor_; }

    // Runs a frame when one was asked for; answers whether it did.
    bool run_frame() {
        if (!frame_requested_) return false;
        // Cleared before the callbacks run, so that a frame they ask for is kept for the next
        // run_frame() and not wiped out.
        frame_requested_ = false;
        // The slot is emptied before the call, so the callback may set another through
        // on_next_frame(): that one waits for the next run_frame().
        if (auto once = std::exchange(next_frame_, nullptr)) once();
        if (frame_) frame_();
        return true;
    }
    bool frame_requested() const { return frame_requested_; }
    // How many window moves the window asked the desktop for.
    int moves_started = 0;
    // Whether the desktop gives the window the keys.
    bool active = true;

    void send(const InputEvent& event) {
        if (input_) input_(event);
    }

private:
    WindowId id_;
    Size size_;
    std::string title_;
    bool edited_ = false;
    bool minimized_ = false;
    bool maximized_ = false;
    bool frame_requested_ = false;
    std::function<std::optional<InputMethodState>()> input_method_;
    std::function<void(std::vector<std::string>, Point)> dropped_;
    std::function<void()> next_frame_;
    std::function<void()> frame_;
    std::function<void(const InputEvent&)> input_;
    Scene presented_;
    AccessNode access_tree_;
    CursorStyle cursor_ = CursorStyle::Arrow;
};

// Owns the windows, the dispatcher and the text system, all in memory. Values that tests steer or
// inspect, such as clipboard, reduce_motion and opened_urls, are public fields; run() returns at
// once, so the test itself drives the work.
class FakePlatform final : public Platform {
public:
    PlatformDispatcher& dispatcher() override { return dispatcher_; }
    ManualDispatcher& manual_dispatcher() { return dispatcher_; }
    void run() override {}
    void quit() override {}
    void restart(const std::string&) override {}
    std::expected<WindowId, OpenWindowError> open_window(const WindowOptions& options) override {
        // Ids count up from 1 and are not reused. Of the options just the size of the bounds
        // matters: 400 by 300 gives the window that size, and no bounds gives 800 by 600. Opening
        // does not fail here.
        const WindowId id{next_id_++};
        const Size size = options.bounds ? options.bounds->size : Size{800, 600};
        windows_.emplace(id.value, std::make_unique<FakeWindow>(id, size));
        return id;
    }
    PlatformWindow* window(WindowId id) override { return fake_window(id); }
    // Null for an id that was not opened. Windows are held by pointer and stay in the map, since
    // FakeWindow::close() does nothing, so the answer is valid as long as the platform.
    FakeWindow* fake_window(WindowId id) {
        auto found = windows_.find(id.value);
        return found == windows_.end() ? nullptr : found->second.get();
    }
    std::vector<WindowId> windows() const override {
        std::vector<WindowId> ids;
        for (const auto& [id, window] : windows_)
            ids.push_back(WindowId{id});
        return ids;
    }
    std::optional<WindowId> active_window() const override {
        if (windows_.empty()) return std::nullopt;
        // The lowest id, hence the first window opened, whatever FakeWindow::active says.
        return WindowId{windows_.begin()->first};
    }
    Bounds primary_display_bounds() const override { return {{}, {1920, 1080}}; }
    void set_window_closed_callback(std::function<void(WindowId)>) override {}
    Appearance appearance() const override { return Appearance::light; }
    void set_appearance_observer(std::function<void(Appearance)>) override {}
    void set_open_urls_callback(std::function<void(std::vector<std::string>)>) override {}
    bool open_url(std::string_view url) override {
        opened_urls.emplace_back(url);
        return true;
    }
    std::vector<std::string> opened_urls;
    std::optional<ClipboardItem> read_clipboard(const std::vector<std::string>&) const override {
        // The argument is ignored: the answer is whatever the field holds, or none.
        return clipboard;
    }
    void write_clipboard(const ClipboardItem& item) override { clipboard = item; }
    // Kept apart from the clipboard: writing one leaves the other as it was.
    std::optional<std::string> primary_selection;
    std::optional<ClipboardItem> clipboard;
    std::optional<std::string> read_primary_selection() const override { return primary_selection; }
    void write_primary_selection(std::string_view text) override {
        primary_selection = std::string(text);
    }
    std::chrono::milliseconds double_click_interval() const override {
        return std::chrono::milliseconds(400);
    }
    bool reduced_motion() const override { return reduce_motion; }
    bool reduce_motion = false;
    DialogProvider& dialogs() override { fatal("the fake platform has no dialogs"); }
    PlatformTextSystem& text_system() override { return text_system_; }
    // Bytes that start with "IMG" are a 4 by 2 picture; anything else is no image.
    std::expected<std::shared_ptr<const ImageData>, ImageError> decode_image(
        std::span<const uint8_t> bytes) const override {
        // Counted before the check, so refused bytes count too; the counter is mutable because
        // decoding is const.
        ++decodes;
        // The length is tested first, so that two bytes such as "IM" are refused without reading a
        // third.
        if (bytes.size() < 3 || bytes[0] != 'I' || bytes[1] != 'M' || bytes[2] != 'G') {
            return std::unexpected(ImageError::not_an_image);
        }
        auto image = std::make_shared<ImageData>();
        image->width = 4;
        image->height = 2;
        // Four bytes for a pixel: 4 x 2 x 4 = 32 bytes, all 255.
        image->pixels.assign(4 * 2 * 4, 255);
        return image;
    }
    mutable int decodes = 0;
    FakePlatformTextSystem& fake_text_system() { return text_system_; }

private:
    ManualDispatcher dispatcher_;
    FakePlatformTextSystem text_system_;
    std::map<uint64_t, std::unique_ptr<FakeWindow>> windows_;
    uint64_t next_id_ = 1;
};

}  // namespace ui::testing
