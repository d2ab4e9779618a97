/*
 * Ties the program to Qt: it owns the application object, the event loop, the windows and the
 * services they share. Windows are known to callers by id; a closing window reports to `forget`,
 * which takes it off the list, leaves its deletion to the event loop and then tells the callback.
 * `quit` and `restart` leave flags that `run` acts on. Order matters at both ends of its life: the
 * application object comes first and goes last, and windows go before the services they were
 * given.
 */
#include "ui/backend_qt/qt_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileOpenEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QUrl>
#include <algorithm>

#include "ui/backend_qt/portal_appearance.h"
#include "ui/backend_qt/portal_settings.h"
#include "ui/backend_qt/qt_clipboard.h"
#include "ui/backend_qt/qt_dialogs.h"
#include "ui/backend_qt/qt_dispatcher.h"
#include "ui/backend_qt/qt_scene_image.h"
#include "ui/backend_qt/qt_text_system.h"
#include "ui/backend_qt/qt_window.h"

namespace ui::backend_qt {
namespace {

// Forwards the desktop's requests to open files or URLs in the running program.
class OpenUrlsFilter final : public QObject {
public:
    std::function<void(std::vector<std::string>)> callback;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter sits on the application object and so sees events for other objects too;
        // whatever is not a file request, or comes while no callback is set, passes through
        // untouched.
        if (event->type() != QEvent::FileOpen || !callback) {
            return QObject::eventFilter(watched, event);
        }
        const QUrl url = static_cast<QFileOpenEvent*>(event)->url();
        callback({url.toString().toStdString()});
        // Marks the event as handled, so that it goes no further.
        return true;
    }
};

constexpr Size kDefaultWindowSize{1024, 768};
constexpr float kLargestShare = 0.8f;

class QtPlatform final : public Platform {
public:
    // `argc` is taken by reference because QApplication keeps it, along with `argv`, for as long
    // as it lives. Appearance and dialogs come from the options if given there, and otherwise from
    // the desktop portal and Qt's own dialogs.
    QtPlatform(int& argc, char** argv, QtPlatformOptions options)
        : application_(std::make_unique<QApplication>(argc, argv)),
          dispatcher_(std::make_unique<QtDispatcher>()),
          appearance_(options.appearance ? std::move(options.appearance)
                                         : std::make_unique<PortalAppearance>()),
          dialogs_(options.dialogs ? std::move(options.dialogs)
                                   : std::make_unique<QtDialogProvider>()),
          text_system_(std::make_unique<QtTextSystem>()) {
        // Which window's closing ends the program is the application's decision.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        // Observers may open or close windows, so the windows are looked up one by one.
        appearance_->set_observer([this](Appearance appearance) {
            if (appearance_observer_) appearance_observer_(appearance);
            // `windows()` returns a copy of the ids, so the list may change during the loop; a
            // window closed by an earlier call is not found and is skipped.
            for (const WindowId id : windows()) {
                if (auto found = find(id); found != windows_.end()) {
                    (*found)->appearance_changed(appearance);
                }
            }
        });
        application_->installEventFilter(&open_urls_);
        install_accessibility(&QtWindow::access_tree_of);
    }

    ~QtPlatform() override {
        application_->removeEventFilter(&open_urls_);
        // The windows were given references to the dialogs and the appearance source and a pointer
        // to the text system, so they are destroyed before any of those.
        windows_.clear();
        // Windows closed since the event loop last ran still wait for their deferred deletion.
        for (auto& closed : closed_windows_)
            delete closed.data();
        text_system_.reset();
        dialogs_.reset();
        appearance_.reset();
        // Last of the services, and still before `application_`, which the dispatcher's QObject
        // and timers depend on.
        dispatcher_.reset();
    }

    PlatformDispatcher& dispatcher() override { return *dispatcher_; }

    void run() override {
        // Start-up may decide to quit before the loop runs, when Qt would ignore the request.
        if (!std::exchange(quit_before_run_, false)) {
            running_ = true;
            QApplication::exec();
            running_ = false;
        }
        // The new process starts after the loop has ended, while this one is still alive and its
        // platform object still exists.
        if (!restarting_) return;
        restarting_ = false;
        QStringList arguments = QCoreApplication::arguments();
        // The first argument is the program's own name, which `startDetached` takes separately:
        // "app a.txt" passes on "a.txt".
        if (!arguments.isEmpty()) arguments.removeFirst();
        const QString program = restart_program_.empty() ? QCoreApplication::applicationFilePath()
                                                         : QString::fromStdString(restart_program_);
        QProcess::startDetached(program, arguments);
    }

    void quit() override {
        if (running_) {
            QCoreApplication::quit();
        } else {
            quit_before_run_ = true;
        }
    }

    void restart(const std::string& program) override {
        // An empty string means the running executable; `run` makes that choice when the loop has
        // ended.
        restart_program_ = program;
        restarting_ = true;
        quit();
    }

    std::expected<WindowId, OpenWindowError> open_window(const WindowOptions& options) override {
        // Checked first because `centred` needs a display to measure.
        if (QGuiApplication::primaryScreen() == nullptr) {
            return std::unexpected(OpenWindowError::no_display);
        }
        // Counted up before use, so the first window gets 1 and ids are not reused after a window
        // closes.
        const WindowId id{++last_window_id_};
        auto window = std::make_unique<QtWindow>(id, *dialogs_, *appearance_,
                                                 [this](QtWindow& closed) { forget(closed); });
        window->set_glyph_fonts(text_system_.get());
        // Default bounds are computed from the display when the caller gives none.
        const Bounds bounds = options.bounds.value_or(centred(kDefaultWindowSize));
        window->setGeometry(static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                            static_cast<int>(bounds.size.width),
                            static_cast<int>(bounds.size.height));
        window->set_title(options.title);
        // Qt names the program to the desktop once, for all of its windows.
        if (!options.app_id.empty()) {
            QGuiApplication::setDesktopFileName(QString::fromStdString(options.app_id));
        }
        // Set before `create()`, so that the native window is made with the flag already in place.
        if (!options.focus) window->setFlag(Qt::WindowDoesNotAcceptFocus);
        window->create();
        if (options.show) window->show();
        if (options.show && options.focus) window->requestActivate();
        windows_.push_back(std::move(window));
        return id;
    }

    PlatformWindow* window(WindowId id) override {
        auto found = find(id);
        return found == windows_.end() ? nullptr : found->get();
    }

    std::vector<WindowId> windows() const override {
        std::vector<WindowId> ids;
        ids.reserve(windows_.size());
        for (const auto& window : windows_)
            ids.push_back(window->id());
        return ids;
    }

    std::optional<WindowId> active_window() const override {
        // May be null, or a window that is not in the list, such as a dialog; either way the
        // answer is none.
        const QWindow* focused = QGuiApplication::focusWindow();
        for (const auto& window : windows_) {
            if (window.get() == focused) return window->id();
        }
        return std::nullopt;
    }

    Bounds primary_display_bounds() const override {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen == nullptr) return Bounds{};
        // The available area leaves out what the desktop reserves, such as panels, so its origin
        // need not be 0, 0.
        const QRect area = screen->availableGeometry();
        return Bounds{{static_cast<float>(area.x()), static_cast<float>(area.y())},
                      {static_cast<float>(area.width()), static_cast<float>(area.height())}};
    }

    void set_window_closed_callback(std::function<void(WindowId)> callback) override {
        window_closed_ = std::move(callback);
    }

    Appearance appearance() const override { return appearance_->current(); }

    void set_appearance_observer(std::function<void(Appearance)> observer) override {
        appearance_observer_ = std::move(observer);
    }

    void set_open_urls_callback(std::function<void(std::vector<std::string>)> callback) override {
        open_urls_.callback = std::move(callback);
    }
    bool open_url(std::string_view url) override {
        const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())),
                          QUrl::StrictMode);
        // Strict parsing rejects a malformed URL instead of repairing it. The result is false both
        // for that and when the desktop could not open it.
        return parsed.isValid() && QDesktopServices::openUrl(parsed);
    }

    std::optional<ClipboardItem> read_clipboard(
        const std::vector<std::string>& mime_types) const override {
        return backend_qt::read_clipboard(mime_types);
    }

    void write_clipboard(const ClipboardItem& item) override { backend_qt::write_clipboard(item); }

    std::optional<std::string> read_primary_selection() const override {
        return backend_qt::read_primary_selection();
    }
    void write_primary_selection(std::string_view text) override {
        backend_qt::write_primary_selection(text);
    }

    std::chrono::milliseconds double_click_interval() const override {
        return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }
    // Read once: the portal is asked over D-Bus, which blocks.
    bool reduced_motion() const override {
        // The first answer holds for the life of the platform; a later change of the setting is
        // not seen.
        if (!reduced_motion_) reduced_motion_ = portal_reduced_motion();
        return *reduced_motion_;
    }

    DialogProvider& dialogs() override { return *dialogs_; }
    PlatformTextSystem& text_system() override { return *text_system_; }

    std::expected<std::shared_ptr<const ImageData>, ImageError> decode_image(
        std::span<const uint8_t> bytes) const override {
        return backend_qt::decode_image(bytes);
    }

private:
    using WindowList = std::vector<std::unique_ptr<QtWindow>>;

    WindowList::iterator find(WindowId id) {
        return std::find_if(windows_.begin(), windows_.end(),
                            [id](const auto& window) { return window->id() == id; });
    }

    // On a small display the window leaves a margin, so that its frame stays on the display.
    Bounds centred(Size preferred) const {
        const Bounds display = primary_display_bounds();
        // On a display of 1920 by 1080 the default size fits and is placed at 448, 156. On one of
        // 1000 by 800 it shrinks to 800 by 640 at 100, 80.
        const Size size{std::min(preferred.width, display.size.width * kLargestShare),
                        std::min(preferred.height, display.size.height * kLargestShare)};
        return Bounds{{display.origin.x + (display.size.width - size.width) / 2,
                       display.origin.y + (display.size.height - size.height) / 2},
                      size};
    }

    // The window is inside its own close event here, so Qt deletes it once that returns.
    void forget(QtWindow& closed) {
        const WindowId id = closed.id();
        auto found = find(id);
        if (found == windows_.end()) return;
        // Ownership is released before the entry is erased; erasing it with the pointer still
        // inside would destroy the window in the middle of its own close event.
        QtWindow* window = found->release();
        windows_.erase(found);
        window->deleteLater();
        // Drops entries Qt has deleted since, so the list does not grow with every window ever
        // closed.
        std::erase_if(closed_windows_, [](const auto& pointer) { return pointer.isNull(); });
        closed_windows_.emplace_back(window);
        // Called last, when the window is off the list, so the callback sees the remaining windows
        // from `windows()` and may quit or open another.
        if (window_closed_) window_closed_(id);
    }

    // Members are built in this order and destroyed in reverse, so the application object exists
    // before the rest and outlives them.
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QtDispatcher> dispatcher_;
    std::unique_ptr<AppearanceSource> appearance_;
    std::unique_ptr<DialogProvider> dialogs_;
    std::unique_ptr<QtTextSystem> text_system_;
    OpenUrlsFilter open_urls_;
    WindowList windows_;
    // Windows awaiting deletion by the event loop. The pointers turn null by themselves when that
    // happens, which lets the destructor delete just those still left.
    std::vector<QPointer<QtWindow>> closed_windows_;
    std::function<void(WindowId)> window_closed_;
    std::function<void(Appearance)> appearance_observer_;
    mutable std::optional<bool> reduced_motion_;
    uint64_t last_window_id_ = 0;
    // True only inside `exec()`; `quit` uses it to choose between ending the loop and leaving a
    // note for `run`.
    bool running_ = false;
    bool quit_before_run_ = false;
    bool restarting_ = false;
    std::string restart_program_;
};

}  // namespace

std::unique_ptr<Platform> make_qt_platform(int& argc, char** argv, QtPlatformOptions options) {
    return std::make_unique<QtPlatform>(argc, argv, std::move(options));
}

QWindow& qt_window_of(PlatformWindow& window) {
    // An unchecked cast: the window must come from this backend, or the behaviour is undefined.
    return static_cast<QtWindow&>(window);
}

QImage current_frame(PlatformWindow& window) {
    QWindow& shown = qt_window_of(window);
    QScreen* screen = shown.screen();
    if (screen == nullptr) return {};
    // Reads the window's pixels back from the screen rather than drawing it anew. Where the
    // windowing system does not permit that, the image is null, as it is without a screen.
    return screen->grabWindow(shown.winId()).toImage();
}

}  // namespace ui::backend_qt
