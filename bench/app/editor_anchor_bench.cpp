// The anchor for the key-to-frame figures: the toolkit's own rich text editor holding the same
// 100,000 words, shown in a window of the same size, timed the same way (key_to_frame_support.h)
// in the same run, so that the document window's figures have something to stand beside.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb
//       build-release/bench/app_bench --benchmark_filter=KeyToFrame
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QWindow>
#include <cstdint>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "bench/app/key_to_frame_support.h"
#include "ui/backend_qt/qt_window_probe.h"

namespace PENLOFT_FILE_LOCAL {

// Counts the frames it paints.
class CountingEditor : public QTextEdit {
public:
    uint64_t painted = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QTextEdit::paintEvent(event);
        ++painted;
    }
};

bool post_key(QWindow& window, bool typing) {
    const int key = typing ? Qt::Key_A : Qt::Key_Backspace;
    const QString text = typing ? QStringLiteral("a") : QStringLiteral("\b");
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
    return true;
}

void BM_KeyToFrameAt100000WordsInTheToolkitEditor(benchmark::State& state) {
    (void)penloft::bench::window_platform();
    const std::filesystem::path path =
        penloft::bench::written_words("penloft-editor-anchor-bench.md", true);
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the document did not open");
        return;
    }
    const QString markdown = QString::fromUtf8(file.readAll());
    std::filesystem::remove(path);

    penloft::bench::KeyFrames seen;
    CountingEditor editor;
    editor.setMarkdown(markdown);
    editor.resize(int(penloft::app::shell::kWindowSize.width), int(penloft::app::shell::kWindowSize.height));
    editor.show();
    editor.activateWindow();
    editor.setFocus();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() * int(state.range(0)) / 2 -
                       (state.range(0) == 2 ? 1 : 0));
    editor.setTextCursor(cursor);
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));

    QObject::connect(&editor, &QTextEdit::textChanged, [&] { seen.edited(editor.painted); });
    QWindow& window = *editor.windowHandle();
    penloft::bench::measure_keys(
        state, seen, [&] { return editor.painted; }, [&](bool typing) { return post_key(window, typing); },
        ui::backend_qt::process_events,
        [](auto duration) { ui::backend_qt::process_events_for(duration); });
}
BENCHMARK(BM_KeyToFrameAt100000WordsInTheToolkitEditor)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
