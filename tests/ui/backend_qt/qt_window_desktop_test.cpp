/*
 * Tests how the Qt backend ties a window to the desktop: window states, file drops, desktop
 * settings and the primary selection. Most tests work on the platform window and platform_
 * directly, and the last one goes through the application layer above them. Drops are imitated by
 * sending Qt's drag events straight to the underlying QWindow, so a drop has been handled by the
 * time the helper returns. Window states and the selection are waited for with run_until instead.
 */
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyleHints>
#include <QUrl>
#include <QWindow>

#include "qt_app_fixture.h"
#include "tests/data_folder.h"

namespace ui::backend_qt {

namespace PENLOFT_FILE_LOCAL {

// A path under the tests' data folder; dropping a file does not need it to exist.
std::string in_data(const std::string& name) { return (test_data_folder() / name).string(); }

using QtWindowDesktop = QtPlatformTest;

TEST_F(QtWindowDesktop, AWindowMinimisesAndZoomsAndZoomsBack) {
    PlatformWindow& window = open_window();
    EXPECT_FALSE(window.is_maximized());
    window.zoom();
    EXPECT_TRUE(run_until([&] { return window.is_maximized(); }));
    window.zoom();
    EXPECT_TRUE(run_until([&] { return !window.is_maximized(); })) << "zooming again restores";
    window.minimize();
    EXPECT_TRUE(run_until([&] { return window.is_minimized(); }));
}

// Sends what the desktop sends when `mime` is dragged over the window and dropped at (30, 40).
bool drag_and_drop(PlatformWindow& window, const QMimeData& mime) {
    // Returns whether the drop was accepted. A window that refuses the drag on entry is never sent
    // the drop, so both refusals look the same to the caller.
    QWindow& qt = qt_window_of(window);
    QDragEnterEvent enter(QPoint(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&qt, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(30, 40), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&qt, &drop);
    return drop.isAccepted();
}

TEST_F(QtWindowDesktop, LocalFilesDroppedOnAWindowReachIt) {
    PlatformWindow& window = open_window();
    QMimeData files;
    // Two local files with a web address between them: only the files may be reported, in their
    // order. The space in the first name checks that the path comes back unescaped.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(in_data("a draft.penloft"))),
                   QUrl(QStringLiteral("https://example.org/page")),
                   QUrl::fromLocalFile(QString::fromStdString(in_data("notes.md")))});
    // Without a callback the drag is refused on entry.
    EXPECT_FALSE(drag_and_drop(window, files)) << "no one takes files yet";

    std::vector<std::string> dropped;
    Point where;
    window.set_files_dropped_callback([&](std::vector<std::string> paths, Point position) {
        dropped = std::move(paths);
        where = position;
    });
    EXPECT_TRUE(drag_and_drop(window, files));
    EXPECT_EQ(dropped, (std::vector<std::string>{in_data("a draft.penloft"), in_data("notes.md")}));
    EXPECT_EQ(where, (Point{30, 40}));

    QMimeData text;
    text.setText("not a file");
    // Emptied so that a callback wrongly called for the text would show below.
    dropped.clear();
    EXPECT_FALSE(drag_and_drop(window, text)) << "text is refused";
    EXPECT_TRUE(dropped.empty());
}

TEST_F(QtWindowDesktop, TheDesktopsSettingsAreReported) {
    EXPECT_EQ(platform_->double_click_interval().count(),
              QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // Without a desktop portal nothing asks for less motion.
    EXPECT_FALSE(platform_->reduced_motion());
}

TEST_F(QtWindowDesktop, ThePrimarySelectionHoldsTheLastSelectedText) {
    // Without a primary selection, reads give nothing and writes have no effect. The skip then
    // leaves the test, so the rest runs only where one is supported.
    if (!QGuiApplication::clipboard()->supportsSelection()) {
        // Offscreen and on desktops without one, it is never there.
        EXPECT_EQ(platform_->read_primary_selection(), std::nullopt);
        platform_->write_primary_selection("ignored");
        EXPECT_EQ(platform_->read_primary_selection(), std::nullopt);
        GTEST_SKIP() << "this platform keeps no primary selection";
    }
    platform_->write_primary_selection("selected words");
    EXPECT_TRUE(run_until([&] { return platform_->read_primary_selection() == "selected words"; }));
    // An empty or unreadable clipboard counts as empty text, which passes; only finding the
    // selected words there fails.
    EXPECT_NE(platform_->read_clipboard({}).value_or(ClipboardItem{}).text, "selected words")
        << "the clipboard is another thing";
}

using QtAppDesktop = QtAppTest;

TEST_F(QtAppDesktop, DroppedFilesReachTheWindowsHandlerAsAnUpdate) {
    open([](Window&, App&) -> AnyElement { return div().size_full(); });
    std::vector<std::string> received;
    window().set_files_dropped_handler(
        [&](const std::vector<std::string>& paths, Point, Window& dropped_on, App&) {
            // The handler is told which window took the drop, and it must be the one opened above.
            EXPECT_EQ(dropped_on.id(), id_);
            received = paths;
        });
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(in_data("chapter.penloft")))});
    // The events enter at the platform window, so the paths must travel up through it to the
    // handler set on the Window.
    EXPECT_TRUE(drag_and_drop(window().platform_window(), files));
    EXPECT_EQ(received, std::vector<std::string>{in_data("chapter.penloft")});
}

}  // namespace
}  // namespace ui::backend_qt
