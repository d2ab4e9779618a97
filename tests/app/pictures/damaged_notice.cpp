// Starts the program's launch in this process with a damaged document named on its command line,
// as a desktop would start it, and draws the first window: its status bar says what could not be
// read and names the copy of the damaged file, which lies beside it. Writes the picture.
//
//   damaged_notice DIR    writes DIR/damaged-notice.png; exits with 1 when a check fails
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/startup/launch.h"
#include "penloft/core/format/chunk.h"
#include "penloft/core/storage/save.h"
#include "penloft/shared/document/local_date.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace {

namespace fs = std::filesystem;
using namespace penloft;

// Counts failed checks; main turns it into the exit code, so one run can report several failures.
int failures = 0;

// Prints a failed check and lets the run go on, so the picture is still drawn when, say, the
// wording of the notice is wrong. The text of `what` is built on passing checks too, so it must be
// valid in both cases.
void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "damaged notice: %s\n", what.c_str());
    ++failures;
}

// Binary mode and stream-buffer iterators keep each byte, whitespace included, which the
// byte-for-byte comparison in main needs. A file that can't be opened reads as an empty string.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A saved story whose engine history has one byte changed.
std::string damaged_story(const fs::path& path) {
    core::Session session = core::Session::from_document(shared::fixture::document_from_paragraphs(
        {"The trees stood in rows that the wind had bent toward the river.",
         "Nobody remembered who had planted them."}));
    // The history gets its step from the session's document and is handed to save beside it, so
    // that the file has history to damage.
    core::History history = core::History::create();
    (void)history.ensure_step(session.peer().doc());
    if (!core::storage::save(path, core::file::Loaded{session.document(), {}, {}, std::nullopt},
                             &session.peer().doc(), &history, "Penloft 0.3.2"))
        return {};
    // The chunks are views into `bytes`, so a payload's offset in the file is its pointer less the
    // start of the view. `bytes` must not be resized while they are in use.
    std::string bytes = read(path);
    const vorn::ByteSpan view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    const auto chunks = core::format::split_chunks(view);
    if (!chunks || chunks->empty()) return {};
    // XOR with 0x10 flips one bit, so the byte changes whatever it held: 0x41 becomes 0x51, and
    // the file keeps its length. The last chunk is the one hit, and main expects the notice to
    // name the history as what was lost.
    bytes[static_cast<size_t>(chunks->back().payload.data() - view.data()) + 2] ^= 0x10;
    // The unnamed stream closes at the end of the statement, so the damaged bytes are on disk
    // before the function returns them.
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path out = argc > 1 ? fs::path(argv[1]) : fs::path();
    if (out.empty()) {
        std::fprintf(stderr, "usage: damaged_notice DIR\n");
        return 2;
    }
    fs::create_directories(out);
    // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
    // string. The folder then becomes home, temporary folder and settings folder, and it must be
    // in the environment before the launch inputs are gathered.
    std::string home_pattern = (fs::temp_directory_path() / "penloft-damaged-XXXXXX").string();
    const fs::path home = ::mkdtemp(home_pattern.data());
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TMPDIR", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    // No welcome sheet over the window.
    fs::create_directories(home / "config");
    std::ofstream(home / "config" / "settings.json") << "{\"show_welcome\": false}\n";
    ::setenv("PENLOFT_CONFIG_DIR", (home / "config").c_str(), 1);

    const fs::path story = home / "Orchard.penloft";
    const std::string damaged = damaged_story(story);
    expect(!damaged.empty(), "the damaged story was not written");

    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    // The app is built over the platform, so it is declared after it and destroyed before it.
    ui::App app(*platform);
    app::startup::LaunchArgs args;
    args.path = story.string();
    app::startup::LaunchInputs inputs{.args = args,
                                      .stopwatch = {},
                                      .requests = app::open_files::OpenRequests::make(),
                                      .environment = app::startup::process_environment(),
                                      .scripted_run = {}};
    // Stays empty when the launch leaves the program running; a value here counts as a failure,
    // since a window was expected.
    std::optional<int> ended;
    app.update([&](ui::App& cx) { ended = app::startup::launch(cx, std::move(inputs)); });
    expect(!ended && app.windows().size() == 1, "the launch did not open one window");
    if (ended || app.windows().empty()) return 1;
    ui::Window& window = *app.find_window(app.windows().front());
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));

    // With the story named Orchard.penloft, the copy is "Orchard (damaged ", the local date, then
    // ").penloft".
    const std::string copy = "Orchard (damaged " + shared::document::local_date_today() + ").penloft";
    const auto windows = app::shell::DocumentWindows::open(app);
    expect(windows.size() == 1, "not one document window");
    if (!windows.empty()) {
        const auto& notice = windows.front().shell.read(app).notice();
        // The test of `notice` comes first, so an absent notice fails the check without being
        // dereferenced.
        expect(notice && notice->find("history could not be read") != std::string::npos &&
                   notice->find("\u201c" + copy + "\u201d") != std::string::npos,
               "the window does not say what was lost and where the file went: " +
                   notice.value_or("(no notice)"));
    }
    // A missing copy reads as empty and so differs from the damaged bytes.
    expect(read(home / copy) == damaged, "the damaged file is not kept beside it byte for byte");

    window.draw();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(250));
    // The picture is taken from the scene of this second draw, after the events that followed the
    // first have run.
    window.draw();
    const auto* fonts = ui::backend_qt::glyph_fonts_of(*platform);
    auto written = ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1,
                                                    (out / "damaged-notice.png").string(), fonts);
    expect(written.has_value(), "the picture was not written");
    fs::remove_all(home);
    return failures == 0 ? 0 : 1;
}
